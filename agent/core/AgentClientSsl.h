#pragma once
// SSL set-up of the agent's client contexts (server and event manager) from
// agent.ini.

#include <stdsoap2.h>

#include <string>

class AgentConfig;

// The certificate-authority file for server authentication: the configured
// name in the agent's data directory, or, when no file is there, the same
// name under "ssl" in the install directory (used without a further check).
// Empty when server authentication is off or no name is configured (the
// system's trusted authorities are then used).
std::string GetAgentClientCaFile(const AgentConfig& config);

// With ssl_enable: sets the context up for https with the CA file above,
// server authentication and the host-name check as agent.ini says, and logs a
// warning when the peer's certificate is not checked. Without ssl_enable
// nothing is done. Returns the CA file used (empty without SSL).
std::string SetupAgentClientSsl(struct soap* soap, const AgentConfig& config, const std::wstring& peer);
