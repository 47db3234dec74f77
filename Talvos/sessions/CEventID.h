#pragma once
// The key of an awaited agent event. Listener tables keep owned copies of
// keys in order and match a happened event against them by equality. Keys
// of different kinds never match; they are ordered by their kind first.

#include <memory>
#include <typeinfo>

class CEventID {
public:
    // Orders keys of the same kind by their fields.
    virtual bool IsLess(const CEventID& other) const = 0;
    // Whether a waiting key matches the event (keys of the same kind).
    virtual bool IsEqual(const CEventID& other) const = 0;
    virtual ~CEventID() = default;
    // An owned copy (the tables keep copies of the keys they are given).
    virtual std::unique_ptr<CEventID> Clone() const = 0;

    // The ordering of a table: by kind, then by IsLess.
    bool operator<(const CEventID& other) const {
        if (typeid(*this) != typeid(other)) return typeid(*this).before(typeid(other));
        return IsLess(other);
    }
    bool Matches(const CEventID& other) const { return typeid(*this) == typeid(other) && IsEqual(other); }

protected:
    CEventID() = default;
    CEventID(const CEventID&) = default;
    CEventID& operator=(const CEventID&) = default;
};
