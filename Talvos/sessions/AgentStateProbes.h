#pragma once
// What state a computer's agent is in, found out by asking: the agent's own
// answer first, an ICMP echo second. The state codes are the node model's
// (nodes/AgentStates.h).

#include "service/CIpAddress.h"

#include <cstdint>

class CNodeContainer;
class IAgentConnection;

// 20005 when the address is invalid or the computer does not answer an ICMP
// echo, else 20003.
int32_t GetUnmanagedComputerState(const CIpAddress& address);

// The computer's state: a computer has an agent when its node lists the
// agent (product 3).
//   invalid address, or neither the agent nor an echo answers: 20002 with an
//   agent, else 20005;
//   the agent answers (connection given and IsAlive): 20000; without update
//   a computer whose node does not list the agent counts as 20003;
//   only the echo answers: 20001 with an agent, else 20003.
// With update the node takes the result: the agent-available flag follows
// it, an answering agent not yet listed is added as product 3, and the state
// is stored. The agent is asked without the tree lock held.
int32_t DetermineAgentState(CNodeContainer& nodes, uint32_t computerId, const CIpAddress& address,
                            IAgentConnection* connection, bool update);
