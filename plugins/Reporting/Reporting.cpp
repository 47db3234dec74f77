// The entry points of the reporting library and the builders of its reports.
// Every builder asks the data source first, then appends its column titles,
// then one row per record in the order the source returned them. Nothing is
// caught here: a failure of the data source reaches the server with the table
// as far as it was filled.

#include "ReportPlugin/ReportInterface.h"
#include "ReportStrings.h"
#include "SplitTokens.h"

#include "corlibw/StringUtils.h"
#include "corlibw/TimeUtils.h"

#include <initializer_list>
#include <list>

namespace {

// One line of the report list. title and description are string ids for LoadText, not texts.
struct CatalogueEntry {
    int32_t id;
    unsigned title;
    unsigned description;
    // Only passed on to the caller in ReportInfo; the builders below do not read it.
    bool hasTimeframe;
};

// GetReportInfos hands the entries out in this order. An id added here also needs a case in
// GetReport and must lie inside the range checked there. Id 1004 is not listed, although GetReport
// accepts it.
constexpr CatalogueEntry kCatalogue[] = {
    {1000, 101, 102, false}, {1001, 103, 104, false}, {1002, 105, 106, false}, {1003, 107, 108, false},
    {1005, 111, 112, false}, {1006, 113, 114, true},  {1007, 115, 116, true},  {1008, 117, 118, true},
    {1009, 119, 120, true},  {1010, 121, 122, true},  {1011, 123, 124, true},
};

// Event types of the products' events.
constexpr uint32_t kModuleInventory = 1006;
constexpr uint32_t kLicence = 1007;
constexpr uint32_t kEngineVersions = 1017;
constexpr uint32_t kMalwareFile = 1019;
constexpr uint32_t kMalwareMail = 1020;
constexpr uint32_t kMalwareWeb = 1021;

// The event manager's grouping codes.
constexpr uint32_t kGroupByFirstParameter = 1;
constexpr uint32_t kGroupBySourceName = 32;

// Appends, so several calls build one header row from left to right. Nothing checks titles against
// cells: the ids must stand in the order in which the builder pushes its cells.
void AddHeaders(ReportTable& table, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids) table.columnHeaders.push_back(LoadText(id));
}

// Only the event types are set; the other filter fields keep their defaults. Several types are
// fetched by one call, so their records arrive mixed in the source's order and are not grouped by
// type.
std::vector<ReportEventRecord> Events(CReportCallback& source, std::initializer_list<uint32_t> types) {
    ReportEventFilter filter;
    filter.eventTypes.assign(types);
    std::vector<ReportEventRecord> events;
    source.GetEvents(filter, events);
    return events;
}

std::wstring Time(int64_t time) { return FormatTime(time, FORMAT_TIME_DATETIME); }

void ManagedComputers(CReportCallback& source, ReportTable& table) {
    std::vector<ReportEntityRecord> entities;
    source.GetEntities(entities);
    AddHeaders(table, {129, 130, 131, 132, 133, 134, 135});
    // connectTime is read as a signed 32-bit number before it is widened, so 0xFFFFFFFF is
    // formatted as -1 and not as 4294967295.
    for (const ReportEntityRecord& e : entities)
        table.rows.push_back({e.displayName, e.host, e.ip, Num2Str(e.port), e.osName,
                              Time(static_cast<int64_t>(static_cast<int32_t>(e.connectTime))), e.version});
}

// Uses the same events as ProductModules but gives one row per event, without opening the module
// list in p1.
void ManagedProducts(CReportCallback& source, ReportTable& table) {
    const auto events = Events(source, {kModuleInventory});
    AddHeaders(table, {129, 130, 136, 138});
    for (const ReportEventRecord& e : events)
        table.rows.push_back({e.entity.displayName, e.entity.host, e.productName, e.p2});
}

// Opens the list in p1 into one row per module: "Scan:1.2, Mail" gives the rows "Scan" with "1.2"
// and "Mail" with an empty version. An event with an empty p1 adds no row.
void ProductModules(CReportCallback& source, ReportTable& table) {
    const auto events = Events(source, {kModuleInventory});
    AddHeaders(table, {129, 130, 136, 137, 138});
    for (const ReportEventRecord& e : events) {
        std::list<std::wstring> items;
        // Quotes are ordinary characters here and empty items are dropped. Tokens arrive
        // untrimmed, which is why name and version are trimmed below.
        SplitTokens(items, e.p1, L",", false, true);
        for (const std::wstring& item : items) {
            // Only the first colon separates: "A:1:2" is module "A" with version "1:2". Without a
            // colon the position is npos, and substr then takes the whole item as the name.
            const size_t colon = item.find(L':');
            const std::wstring name = get_trim(item.substr(0, colon), TRIM_BOTH);
            // Drops items such as a lone blank or ":1.2", which name no module.
            if (name.empty()) continue;
            // An item without a colon names a module without a version.
            const std::wstring version =
                colon == std::wstring::npos ? std::wstring() : get_trim(item.substr(colon + 1), TRIM_BOTH);
            table.rows.push_back({e.entity.displayName, e.entity.host, e.productName, name, version});
        }
    }
}

// The cells run p2, p3, p1, so title 142 stands over the trimmed p1.
void Licences(CReportCallback& source, ReportTable& table) {
    const auto events = Events(source, {kLicence});
    AddHeaders(table, {129, 130, 136, 140, 141, 142});
    for (const ReportEventRecord& e : events)
        table.rows.push_back(
            {e.entity.displayName, e.entity.host, e.productName, e.p2, e.p3, get_trim(e.p1, TRIM_BOTH)});
}

void EngineVersions(CReportCallback& source, ReportTable& table) {
    const auto events = Events(source, {kEngineVersions});
    AddHeaders(table, {129, 130, 136, 155, 156});
    for (const ReportEventRecord& e : events)
        table.rows.push_back({e.entity.displayName, e.entity.host, e.productName, e.p1, e.p2});
}

// The malware reports: the columns of the medium differ by kind.
enum class Medium { General, File, Mail, Web };

// Builds all four malware reports. Titles and cells are put together separately and must agree for
// each medium: General, File and Web have 9 columns, Mail has 11.
void Malware(CReportCallback& source, ReportTable& table, std::initializer_list<uint32_t> types, Medium medium) {
    const auto events = Events(source, types);
    AddHeaders(table, {129, 130, 136, 137, 143, 144});
    // Each medium has its own title for p3. Mail adds two more, for p5 and p6, which the row loop
    // fills under the same condition.
    switch (medium) {
    case Medium::General: AddHeaders(table, {145}); break;
    case Medium::File: AddHeaders(table, {148}); break;
    case Medium::Mail: AddHeaders(table, {149, 150, 151}); break;
    case Medium::Web: AddHeaders(table, {152}); break;
    }
    AddHeaders(table, {147, 146});
    for (const ReportEventRecord& e : events) {
        std::vector<std::wstring> row = {
            e.entity.displayName, e.entity.host, e.productName, e.actorName, e.p1, e.p2, e.p3};
        if (medium == Medium::Mail) {
            row.push_back(e.p5);
            row.push_back(e.p6);
        }
        // p4 and the time belong to the last two titles, 147 and 146, so they have to follow the
        // extra mail cells.
        row.push_back(e.p4);
        row.push_back(Time(e.issueTime));
        table.rows.push_back(std::move(row));
    }
}

// grouping and itemTitle must fit each other, as the title names what the source counted by. Rows
// are taken over in the number and order delivered; nothing is sorted or cut here.
void TopTen(CReportCallback& source, ReportTable& table, uint32_t grouping, unsigned itemTitle) {
    ReportEventFilter filter;
    filter.eventTypes = {kMalwareFile, kMalwareMail, kMalwareWeb};
    std::vector<ReportCountRecord> counts;
    source.CountEvents(filter, grouping, counts);
    AddHeaders(table, {itemTitle, 154});
    for (const ReportCountRecord& c : counts) table.rows.push_back({c.item, Num2Str(c.count)});
}

}  // namespace

// The caller's version is ignored and the answer is true in every case; comparing the versions is
// left to the caller. A null libraryVersion is allowed.
extern "C" __attribute__((visibility("default"))) bool ExchangeReportVersion(int, int* libraryVersion) {
    if (libraryVersion) *libraryVersion = kReportInterfaceVersion;
    return true;
}

// Appends to infos without clearing it. The vector crosses the library boundary, so both sides
// must be built with the same standard library and the same ReportInfo layout.
extern "C" __attribute__((visibility("default"))) bool GetReportInfos(std::vector<ReportInfo>& infos) {
    for (const CatalogueEntry& entry : kCatalogue)
        infos.push_back({entry.id, LoadText(entry.title), LoadText(entry.description), entry.hasTimeframe});
    return true;
}

// False in every case: no further library is asked for the same report.
extern "C" __attribute__((visibility("default"))) bool GetReport(uint32_t reportId, CReportCallback* source,
                                                                 ReportTable& table) {
    // The null check has to come before the switch, whose cases dereference source.
    if (reportId < 1000 || reportId > 1011 || !source) return false;
    switch (reportId) {
    case 1000: ManagedComputers(*source, table); break;
    case 1001: ManagedProducts(*source, table); break;
    case 1002: ProductModules(*source, table); break;
    case 1003: Licences(*source, table); break;
    // Inside the accepted range but without a builder: the table stays as it was passed in,
    // without column titles.
    case 1004: break;
    case 1005: EngineVersions(*source, table); break;
    case 1006: Malware(*source, table, {kMalwareFile, kMalwareMail, kMalwareWeb}, Medium::General); break;
    case 1007: Malware(*source, table, {kMalwareFile}, Medium::File); break;
    case 1008: Malware(*source, table, {kMalwareMail}, Medium::Mail); break;
    case 1009: Malware(*source, table, {kMalwareWeb}, Medium::Web); break;
    case 1010: TopTen(*source, table, kGroupByFirstParameter, 143); break;
    case 1011: TopTen(*source, table, kGroupBySourceName, 129); break;
    }
    return false;
}
