#pragma once
// The list step that the wire conversions (WireConversions*.cpp) share: each
// entry of a source list converted by an element conversion and appended, in
// order, to the target. A nested vector that the wire holds by pointer is
// created in the reply's context by WireListIn (ConfigurationConversions.h).

#include <vector>

// Appends to the wire vector one converted entry per record, in order.
template <class Wire, class Records, class Convert>
void AppendToWire(const Records& from, std::vector<Wire>& to, Convert convert) {
    to.reserve(to.size() + from.size());
    for (const auto& record : from) {
        Wire wire;
        convert(record, wire);
        to.push_back(std::move(wire));
    }
}

// Appends to the record list one converted entry per wire entry, in order.
template <class Record, class Wire, class Convert>
void AppendFromWire(const std::vector<Wire>& from, std::vector<Record>& to, Convert convert) {
    to.reserve(to.size() + from.size());
    for (const Wire& wire : from) {
        Record record;
        convert(wire, record);
        to.push_back(std::move(record));
    }
}
