#pragma once
// The server's form of what the event manager reports: event sources
// (entities), events with their source, the filter of an event query and
// the counts of a grouped query.

#include "ReportPlugin/ReportInterface.h"

#include <cstdint>
#include <string>
#include <vector>

// An event source: an agent or a product on a computer (the reporting
// boundary's record). A registering agent reports one too (its connect time
// is then not taken).
using EntityRecord = ReportEntityRecord;

// One event as the server keeps it: the event manager's own id is not kept.
struct EventRecord {
    uint32_t productId = 0;
    std::wstring productName;
    std::wstring actorName;
    int32_t eventAttribute = 0;  // a RepAttribute value
    int32_t eventLevel = 0;      // a RepLevel value
    uint32_t eventType = 0;
    uint32_t eventSubtype = 0;
    int64_t issueTime = 0;       // seconds since 1970
    std::wstring msg;
    uint32_t msgIndex = 0;
    std::wstring p1, p2, p3, p4, p5, p6, p7, p8;
    bool operator==(const EventRecord&) const = default;
};

struct EventInfoRecord {
    EventRecord event;
    EntityRecord entity;
    bool operator==(const EventInfoRecord&) const = default;
};

// The id lists of an event query; the time range is set on the wire record.
using EventFilterRecord = ReportEventFilter;

using ItemCountRecord = ReportCountRecord;
