/*
 * Sorts the state codes of a computer into classes by plain comparison and converts between the
 * plain and the busy forms, without any state of its own. The way to busy and back loses detail:
 * 20003 becomes 20006 and comes back as 20001, and 20005 comes back as 20002. A caller that needs
 * the exact code again has to keep it.
 */
#include "nodes/AgentStates.h"

bool IsComputerReachableState(int32_t state) {
    switch (state) {
    case AGENT_STATE_AGENT_REACHABLE:
    case AGENT_STATE_AGENT_NOT_ANSWERING:
    case AGENT_STATE_REACHABLE_NO_AGENT:
    case AGENT_STATE_BUSY_REACHABLE:
    case AGENT_STATE_BUSY_AGENT_REACHABLE: return true;
    default: return false;
    }
}

bool IsComputerUnreachableState(int32_t state) {
    return state == AGENT_STATE_UNREACHABLE_WITH_AGENT || state == AGENT_STATE_UNREACHABLE_NO_AGENT ||
           state == AGENT_STATE_BUSY_UNREACHABLE;
}

bool IsAgentReachableState(int32_t state) {
    return state == AGENT_STATE_AGENT_REACHABLE || state == AGENT_STATE_BUSY_AGENT_REACHABLE;
}

// Works by exclusion, so a code not listed here, such as 20004, counts as installed.
bool IsAgentInstalledState(int32_t state) {
    return state != AGENT_STATE_REACHABLE_NO_AGENT && state != AGENT_STATE_UNREACHABLE_NO_AGENT &&
           state != AGENT_STATE_UNDETERMINED && state != AGENT_STATE_NONE;
}

// The agent test comes first because its codes are also computer-reachable; the other way round
// 20000 would become 20006. Whatever is left, -1 and 19999 included, becomes 20007.
int32_t ToBusyAgentState(int32_t state) {
    if (IsAgentReachableState(state)) return AGENT_STATE_BUSY_AGENT_REACHABLE;
    if (IsComputerReachableState(state)) return AGENT_STATE_BUSY_REACHABLE;
    return AGENT_STATE_BUSY_UNREACHABLE;
}

int32_t FromBusyAgentState(int32_t state) {
    switch (state) {
    case AGENT_STATE_BUSY_REACHABLE: return AGENT_STATE_AGENT_NOT_ANSWERING;
    case AGENT_STATE_BUSY_UNREACHABLE: return AGENT_STATE_UNREACHABLE_WITH_AGENT;
    case AGENT_STATE_BUSY_AGENT_REACHABLE: return AGENT_STATE_AGENT_REACHABLE;
    default: return state;
    }
}
