#pragma once
// The synchronisation of an agent in pull mode, which the server cannot call:
// the agent brings its scheduled tasks up to the server's version, reports
// versions and status where its plug-ins cannot, then fetches the pending
// operations that the server keeps for it and carries them out one by one, in
// the server's order.
//
// Every operation is removed on the server before it runs, so an operation
// that fails is not handed out again: its failure is reported to the server
// (Server:notifyError, error level 1) and logged, and the round goes on with
// the next one. Failures of the task and report steps, of the fetch and of
// the removal end the round; the run loop tries again at its next interval.
//
// The operations run through the same code as the served operations
// (CommandHandlers), so they reach the plug-ins under the container's lock,
// which is free again before a failure is reported.

#include <chrono>
#include <cstdint>

class CAgent;
class CommandHandlers;
class PendingOpInfo;

class PullModeSync {
public:
    // step: how long one of the agent's one-second steps lasts (the waits
    // for a plug-in to come or go).
    PullModeSync(CAgent& agent, CommandHandlers& handlers, std::chrono::milliseconds step);

    // One synchronisation round. Throws Exception when the task or report
    // steps, the fetch or the removal of an operation fail.
    void synchronizeWithServer();

    // Waits until the container holds (wanted true) or no longer holds
    // (wanted false) a plug-in of the product: up to 600 steps, returning at
    // once when the service is to end. Exception with message 1105 (code -1)
    // when the state was not reached.
    void WaitForPluginState(int32_t productId, bool wanted);

    // How many steps WaitForPluginState waits at most.
    static constexpr int PLUGIN_STATE_WAIT_STEPS = 600;

private:
    // Carries one operation out by its type.
    void Execute(const PendingOpInfo& op);
    void CopyFiles(const PendingOpInfo& op);

    CAgent& m_agent;
    CommandHandlers& m_handlers;
    std::chrono::milliseconds m_step;
};
