#pragma once
// The selection of events for the queries and counts. Every restriction that
// is set must hold; a list restricts to the events whose value is in it, and
// an empty list restricts nothing, except actorIds (below).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CDbEventQuery {
    // The sources whose events are selected. Without a value every source's
    // events are; an empty list selects no event at all.
    std::optional<std::vector<uint32_t>> actorIds;
    std::vector<uint32_t> productIds;
    std::vector<uint32_t> levels;
    std::vector<uint32_t> types;
    std::vector<uint32_t> subtypes;
    // Issue times from startTime to endTime, both included; when both are -1
    // the time is not restricted.
    int32_t startTime = -1;
    int32_t endTime = -1;
    // Events whose message contains this text (case as written).
    std::optional<std::wstring> msgContains;
};
