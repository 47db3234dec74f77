#pragma once
// The agent state codes of a computer (its stored "Status") and their
// classes. A job that works on a computer shows the busy form of its state
// and sets the plain form again afterwards.

#include <cstdint>

constexpr int32_t AGENT_STATE_NONE = -1;                       // no status stored
constexpr int32_t AGENT_STATE_UNDETERMINED = 19999;            // not yet determined
constexpr int32_t AGENT_STATE_AGENT_REACHABLE = 20000;         // reachable, the agent answers
constexpr int32_t AGENT_STATE_AGENT_NOT_ANSWERING = 20001;     // reachable, agent assigned, no answer
constexpr int32_t AGENT_STATE_UNREACHABLE_WITH_AGENT = 20002;  // not reachable, agent assigned
constexpr int32_t AGENT_STATE_REACHABLE_NO_AGENT = 20003;      // reachable, no agent assigned
constexpr int32_t AGENT_STATE_UNUSED = 20004;                  // never produced by the server
constexpr int32_t AGENT_STATE_UNREACHABLE_NO_AGENT = 20005;    // not reachable, no agent assigned
constexpr int32_t AGENT_STATE_BUSY_REACHABLE = 20006;          // busy; before 20001 or 20003
constexpr int32_t AGENT_STATE_BUSY_UNREACHABLE = 20007;        // busy; before 20002 or 20005
constexpr int32_t AGENT_STATE_BUSY_AGENT_REACHABLE = 20008;    // busy; before 20000

// 20000, 20001, 20003, 20006, 20008.
bool IsComputerReachableState(int32_t state);
// 20002, 20005, 20007.
bool IsComputerUnreachableState(int32_t state);
// 20000, 20008.
bool IsAgentReachableState(int32_t state);
// Every code but 20003, 20005, 19999 and -1.
bool IsAgentInstalledState(int32_t state);
// 20008 for an agent-reachable code, 20006 for another reachable code,
// 20007 otherwise.
int32_t ToBusyAgentState(int32_t state);
// 20006 -> 20001, 20007 -> 20002, 20008 -> 20000; any other code unchanged.
int32_t FromBusyAgentState(int32_t state);
