#pragma once
// The boundary between the server and its reporting libraries: the records
// that cross it, the data source the server hands to a library, and the
// three entry points every reporting library exports (C linkage, found by
// name).
//
// The containers cross as C++ objects of the standard library, so server and
// libraries are built with one compiler and one set of flags; the layout
// checks at the end of this header are compiled on both sides and stop a
// build whose records would not line up.
//
// The caller owns every container it passes; the callee only appends to it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The interface version both sides exchange; a library is accepted only when
// it writes exactly this value.
inline constexpr int kReportInterfaceVersion = 2100;

// One report kind of a library's catalogue.
struct ReportInfo {
    int32_t id = 0;  // the report id (the server lists it unsigned)
    std::wstring title;
    std::wstring description;
    bool hasTimeframe = false;  // the report covers events of a period
};

// What a report produces: column titles, then rows of one cell per title.
struct ReportTable {
    std::vector<std::wstring> columnHeaders;
    std::vector<std::vector<std::wstring>> rows;
};

// What a library asks the data source for; an empty list does not restrict.
struct ReportEventFilter {
    std::vector<uint32_t> productIds;
    std::vector<uint32_t> eventTypes;
    std::vector<uint32_t> eventSubtypes;
    bool operator==(const ReportEventFilter&) const = default;
};

// An event source of the event manager: a managed computer's agent or one of
// its products. A registering agent reports one too.
struct ReportEntityRecord {
    uint32_t id = 0;
    uint32_t type = 0;
    std::wstring name;
    std::wstring version;  // the agent's version
    std::wstring displayName;
    std::wstring guid;
    std::vector<uint32_t> productIds;
    std::wstring host;  // the computer name
    std::wstring ip;
    uint32_t port = 0;
    uint32_t osId = 0;
    std::wstring osName;
    uint32_t connectTime = 0;  // seconds since 1970
    bool operator==(const ReportEntityRecord&) const = default;
};

// One event with the source that sent it.
struct ReportEventRecord {
    uint32_t productId = 0;
    std::wstring productName;
    std::wstring actorName;  // the product module that raised the event
    uint32_t attribute = 0;
    uint32_t level = 0;
    uint32_t eventType = 0;
    uint32_t eventSubtype = 0;
    int64_t issueTime = 0;  // seconds since 1970
    std::wstring message;
    uint32_t msgIndex = 0;
    std::wstring p1, p2, p3, p4, p5, p6, p7, p8;
    ReportEntityRecord entity;
    bool operator==(const ReportEventRecord&) const = default;
};

// One group of a grouped count.
struct ReportCountRecord {
    std::wstring item;
    uint32_t count = 0;
    bool operator==(const ReportCountRecord&) const = default;
};

// The data source of one report run. The library calls it through the
// virtual table, so the order of the three operations is part of the
// boundary; the library never deletes it (no virtual destructor). Failures
// are thrown and pass through the library unchanged.
class CReportCallback {
public:
    // The event sources of the report's computers.
    virtual void GetEntities(std::vector<ReportEntityRecord>& entities) = 0;
    // The events of the report's computers in its period that pass the filter.
    virtual void GetEvents(const ReportEventFilter& filter, std::vector<ReportEventRecord>& events) = 0;
    // The number of such events per value of the column (an event manager's
    // grouping code: 1 the first parameter, 32 the source's display name),
    // the largest count first.
    virtual void CountEvents(const ReportEventFilter& filter, uint32_t column,
                             std::vector<ReportCountRecord>& counts) = 0;

protected:
    CReportCallback() = default;
    CReportCallback(const CReportCallback&) = default;
    CReportCallback& operator=(const CReportCallback&) = default;
    ~CReportCallback() = default;
};

// The entry points of a reporting library.
extern "C" {
// Writes the library's interface version; true when the exchange worked.
using ExchangeReportVersionFunc = bool (*)(int serverVersion, int* libraryVersion);
// Appends the library's catalogue to the list.
using GetReportInfosFunc = bool (*)(std::vector<ReportInfo>& infos);
// Appends the report's titles and rows to the table. True lets the next
// library that offers the same report add its part.
using GetReportFunc = bool (*)(uint32_t reportId, CReportCallback* source, ReportTable& table);
}

inline constexpr const char* kExchangeReportVersionName = "ExchangeReportVersion";
inline constexpr const char* kGetReportInfosName = "GetReportInfos";
inline constexpr const char* kGetReportName = "GetReport";

// ---- layout checks (x86-64, the standard library of GCC) ----
#if defined(__x86_64__) && defined(__GLIBCXX__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(std::wstring) == 32 && sizeof(std::vector<uint32_t>) == 24);
static_assert(sizeof(ReportInfo) == 80 && offsetof(ReportInfo, title) == 8 && offsetof(ReportInfo, description) == 40 &&
              offsetof(ReportInfo, hasTimeframe) == 72);
static_assert(sizeof(ReportTable) == 48 && offsetof(ReportTable, rows) == 24);
static_assert(sizeof(ReportEventFilter) == 72 && offsetof(ReportEventFilter, eventTypes) == 24 &&
              offsetof(ReportEventFilter, eventSubtypes) == 48);
static_assert(sizeof(ReportEntityRecord) == 272 && offsetof(ReportEntityRecord, name) == 8 &&
              offsetof(ReportEntityRecord, productIds) == 136 && offsetof(ReportEntityRecord, host) == 160 &&
              offsetof(ReportEntityRecord, port) == 224 && offsetof(ReportEntityRecord, osName) == 232 &&
              offsetof(ReportEntityRecord, connectTime) == 264);
static_assert(sizeof(ReportEventRecord) == 664 && offsetof(ReportEventRecord, attribute) == 72 &&
              offsetof(ReportEventRecord, issueTime) == 88 && offsetof(ReportEventRecord, message) == 96 &&
              offsetof(ReportEventRecord, msgIndex) == 128 && offsetof(ReportEventRecord, p1) == 136 &&
              offsetof(ReportEventRecord, p8) == 360 && offsetof(ReportEventRecord, entity) == 392);
static_assert(sizeof(ReportCountRecord) == 40 && offsetof(ReportCountRecord, count) == 32);
static_assert(sizeof(CReportCallback) == sizeof(void*));
#pragma GCC diagnostic pop
#endif
