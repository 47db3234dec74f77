#pragma once
// The list steps that the wire conversions (WireConversions*.cpp) share:
// each entry of a source list converted by an element conversion and
// appended, in order, to the target; and a nested vector created in the
// reply's SOAP context.

#include <new>
#include <vector>

struct soap;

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

// A new vector in the context (create: the generated allocator,
// soap_new_std__vectorTemplateOf...); std::bad_alloc when it fails.
template <class Vector>
Vector* CreatedIn(struct soap* soap, Vector* (*create)(struct soap*, int)) {
    Vector* created = create(soap, -1);
    if (!created) throw std::bad_alloc();
    return created;
}
