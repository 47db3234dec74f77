#pragma once
// Code that waits for an agent event derives from this class and registers
// an object with a listener table under the key of the event it awaits.
// The table owns the object once it is added.

class CEventListener {
public:
    // Called (under the table's lock) each time an event equal to the key
    // the listener was registered with happens. It must not call back into
    // the same table.
    virtual void OnEvent() = 0;
    virtual ~CEventListener() = default;
};
