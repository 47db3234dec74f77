#pragma once
// Where the network change handler learns that the computer's network
// changed: a link, an address or a route came or went.
//
// One change of the network usually arrives as several notices (the link,
// then its addresses, then their routes). The handler waits for the first,
// lets the network settle, and then drains what came meanwhile, so that one
// change leads to one check.

#include <cstddef>

class INetworkChangeSource {
public:
    virtual ~INetworkChangeSource() = default;

    // Waits without a time limit for the next notice. True when a change was
    // noticed; false once Stop was called, or when the source cannot watch
    // the network (it then never will: the caller gives up).
    virtual bool WaitForChange() = 0;

    // Discards the notices that are waiting, without blocking; gives how
    // many there were.
    virtual size_t Drain() = 0;

    // Wakes a WaitForChange of another thread. From then on every
    // WaitForChange returns false at once. May be called from any thread,
    // also before the first wait.
    virtual void Stop() = 0;
};
