#pragma once
// The server's form of what the event manager reports: event sources
// (entities), events with their source, the filter of an event query and
// the counts of a grouped query.

#include "ReportPlugin/ReportInterface.h"

// An event source: an agent or a product on a computer (the reporting
// boundary's record). A registering agent reports one too (its connect time
// is then not taken).
using EntityRecord = ReportEntityRecord;

// One event with the source that sent it (the reporting boundary's record);
// the event manager's own id is not kept, and an event that an agent reports
// carries no source.
using EventRecord = ReportEventRecord;

// The id lists of an event query; the time range is set on the wire record.
using EventFilterRecord = ReportEventFilter;

// One group of a grouped count.
using ItemCountRecord = ReportCountRecord;
