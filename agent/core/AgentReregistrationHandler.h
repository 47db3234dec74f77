#pragma once
// Restarts the agent when a change of the network moved the address through
// which it reaches the server.
//
// The agent's SOAP server listens on the address towards the server, and
// the agent announces that address when it registers. After a notice of a
// change the handler lets the network settle (60 s), drops the notices that
// the same change brought meanwhile, and compares the SOAP server's address
// with the local address towards the server as the server client finds it
// now (a connect that sends nothing). When they differ, message 1117 is
// logged and the agent is restarted, which binds and registers anew. When
// the server cannot be reached the answer is empty, which counts as a
// change: the restarted agent waits for the server at start.
//
// A stop during the settle time ends the handler within one step, without a
// check. A failed check or restart is logged; the handler goes on waiting.

#include "core/NetworkChangeNotificationHandler.h"

#include <chrono>
#include <functional>
#include <memory>

class IAgentRegistrationHost;
class ServerProxy;

// How long the network is given to settle, and the steps in which the wait
// looks for a stop.
struct AgentReregistrationTiming {
    std::chrono::milliseconds settleTime{60000};
    std::chrono::milliseconds step{1000};
};

class AgentReregistrationHandler : public NetworkChangeNotificationHandler {
public:
    // agent: the service object, for its SOAP server's address; server: its
    // server client. Both outlive the handler. restart: what restarts the
    // agent (relaunchAgent when empty).
    AgentReregistrationHandler(IAgentRegistrationHost& agent, ServerProxy& server,
                               std::unique_ptr<INetworkChangeSource> source, std::function<void()> restart = {},
                               AgentReregistrationTiming timing = {});
    ~AgentReregistrationHandler() override;

protected:
    void OnNetworkChange() override;

private:
    // Waits the settle time; false when a stop came meanwhile.
    bool Settle();

    IAgentRegistrationHost& m_agent;
    ServerProxy& m_server;
    std::function<void()> m_restart;
    AgentReregistrationTiming m_timing;
};
