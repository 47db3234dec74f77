#pragma once
// A table of listeners waiting for agent events: owned key copies mapped to
// owned listeners, several listeners per key. Every operation takes the
// table's lock.

#include "sessions/CEventID.h"
#include "sessions/CEventListener.h"

#include "corlibw/CriticalSection.h"

#include <map>
#include <memory>

class CEventListeners {
public:
    CEventListeners() = default;
    // Destroys every key and listener.
    virtual ~CEventListeners();

    CEventListeners(const CEventListeners&) = delete;
    CEventListeners& operator=(const CEventListeners&) = delete;

    // Keeps a copy of the key; the table owns the listener from now on.
    // Returns the listener (for a later RemoveListener).
    CEventListener* AddListener(const CEventID& id, std::unique_ptr<CEventListener> listener);
    // Finds the first entry whose key equals the id and whose listener is
    // this one, and destroys both; false (nothing changes) when none is.
    bool RemoveListener(const CEventID& id, const CEventListener* listener);
    // Notifies every listener whose key equals the id; they stay registered.
    void Signal(const CEventID& id);
    // Whether at least one key equals the id.
    bool HasListener(const CEventID& id) const;

private:
    struct KeyOrder {
        bool operator()(const std::unique_ptr<CEventID>& a, const std::unique_ptr<CEventID>& b) const {
            return *a < *b;
        }
    };

    std::multimap<std::unique_ptr<CEventID>, std::unique_ptr<CEventListener>, KeyOrder> m_listeners;
    mutable CriticalSection m_lock;
};
