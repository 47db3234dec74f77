#pragma once
// The node tree's connections to agents (IAgentConnection) over the
// server's agent client, CClientServiceConnection: one connection per Open,
// with the server configuration of the running server. Failures of the
// agent are logged and answered as false, as the node tree expects.

#include "nodes/IAgentConnection.h"

class CServerServiceConfig;

class CAgentConnectionFactory : public IAgentConnectionFactory {
public:
    // config: the server configuration the connections read (use_ssl, the
    // time-outs); null: the running server's (GetServerConfig) at each Open.
    explicit CAgentConnectionFactory(const CServerServiceConfig* config = nullptr);

    // Null when there is no server configuration, no network name, or the
    // port is not one of 1 to 65535.
    std::unique_ptr<IAgentConnection> Open(const std::wstring& netName, int32_t port,
                                           const std::wstring& uuid) override;

private:
    const CServerServiceConfig* m_config;
};
