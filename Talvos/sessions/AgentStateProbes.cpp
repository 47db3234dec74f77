#include "sessions/AgentStateProbes.h"

#include "nodes/AgentStates.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"

#include "service/NetTools.h"

namespace {

constexpr uint32_t kAgentProductId = CNodeContainer::kAgentProductId;

}  // namespace

int32_t GetUnmanagedComputerState(const CIpAddress& address) {
    if (!address.IsValid() || !PingHost(address)) return AGENT_STATE_UNREACHABLE_NO_AGENT;
    return AGENT_STATE_REACHABLE_NO_AGENT;
}

int32_t DetermineAgentState(CNodeContainer& nodes, uint32_t computerId, const CIpAddress& address,
                            IAgentConnection* connection, bool update) {
    const bool hasAgent = nodes.NodeHasSoftwareID(computerId, kAgentProductId, true, true);
    int32_t state = hasAgent ? AGENT_STATE_UNREACHABLE_WITH_AGENT : AGENT_STATE_UNREACHABLE_NO_AGENT;
    bool agentAnswers = false;
    if (address.IsValid()) {
        agentAnswers = connection && connection->IsAlive(computerId);
        if (agentAnswers)
            state = (update || hasAgent) ? AGENT_STATE_AGENT_REACHABLE : AGENT_STATE_REACHABLE_NO_AGENT;
        else if (PingHost(address))
            state = hasAgent ? AGENT_STATE_AGENT_NOT_ANSWERING : AGENT_STATE_REACHABLE_NO_AGENT;
    }
    if (update) {
        CriticalSectionLock tree(nodes.GetTreeLock());
        if (!nodes.IsComputer(computerId)) return state;
        if (agentAnswers && !hasAgent) nodes.SetNodeSoftwareID(computerId, kAgentProductId, false);
        CConfigTree detail;
        nodes.GetNodeStatus(computerId, detail);
        nodes.SetComputerStatus(computerId, state, agentAnswers, &detail);
        nodes.SetAgentAvailable(computerId, agentAnswers);
    }
    return state;
}
