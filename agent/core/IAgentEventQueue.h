#pragma once
// What the service object needs of the persistent event queue: it takes the
// events that pass the event filter, keeps them across restarts and sends
// them to the event manager on its own thread.

#include "plugins/EnterprisePlugin.h"

#include <cstdint>

class IAgentEventQueue {
public:
    virtual ~IAgentEventQueue() = default;

    // Takes one event (its issue time already in the event manager's clock).
    // Called on the plug-ins' threads; the queue guards itself.
    virtual void pushEvent(const PluginEvent& event) = 0;
    // The agent's id on the server, which every sent batch carries.
    virtual void SetAgentId(uint32_t agentId) = 0;
    // Starts and stops the sending thread; Stop waits without a time limit
    // and keeps what is still queued.
    virtual void Start() = 0;
    virtual void Stop() = 0;
};
