#pragma once
// The calls the server makes to its peers while it handles an agent's
// request: the call back to a registering agent and the event manager's
// clean-up after a product left a computer.

#include "service/CIpAddress.h"

#include <cstdint>
#include <string>

// Asks the agent's SOAP server at the address and port for its interface
// version ("Agent:getInterfaceVersion"). The request carries the agent's
// GUID as the SOAP header's userData (agents refuse requests without it).
// https when the server itself uses SSL; the agent's time-out of the server
// configuration (agentdefaulttimeout). True when the agent answered.
bool CallAgentForInterfaceVersion(const CIpAddress& address, uint32_t port, const std::wstring& guid,
                                  uint32_t& version);

// Tells the event manager that the product's events of that computer are
// gone ("Evhost:deleteProductEvents"). A failure (no event manager
// configured, no answer) is logged and given as false.
bool DeleteProductEventsOfComputer(uint32_t computerId, uint32_t productId);
