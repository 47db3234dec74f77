#pragma once
// The agent's client of the management server: the generated proxy of the
// server's agent-facing service, configured from agent.ini, with one method
// per server operation in a common frame (begin message, the process-wide
// server-call lock, the call, the fault text, clean-up of the call's data,
// end message).
//
// Failure forms:
// - "throws": the method throws Exception (the runtime's fault text, code -1).
// - "returns": the method logs the fault text at error level and returns the
//   runtime's status (0 on success); it never throws for a failed call.
// The version and status reports log failures and return nothing.
//
// Every method of every ServerProxy takes the one server-call lock, so at
// most one server call of the process is on the wire at a time. Lock order:
// a caller may hold the plug-in container's lock when it calls here, never
// the reverse (the reports release the container's lock before they send).
//
// Agent ids are the numeric id that the server gave at registration (vek_id).

#include "core/ServerReportCaches.h"

#include "ConfigurationRecords.h"
#include "EnterpriseServer.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

class AgentConfig;
class PluginContainer;

class ServerProxy : public EnterpriseServer {
public:
    // Endpoint: server_uri of agent.ini with the scheme matched to
    // ssl_enable. With SSL, the CA file for server authentication is looked
    // up in the data directory, else under "ssl" in the install directory.
    // Time-outs: 15 s for each send and receive, no connect time-out.
    explicit ServerProxy(const AgentConfig& config, const struct Namespace* table = agent_namespaces);
    ~ServerProxy() override;

    ServerProxy(const ServerProxy&) = delete;
    ServerProxy& operator=(const ServerProxy&) = delete;

    // io: receive and send time-out, connect: connect time-out, in the
    // runtime's convention (positive seconds, negative microseconds, 0 none);
    // io -1 stands for 15 seconds.
    void SetTimeouts(int io, int connect);
    std::wstring GetEndpointText() const;
    // The CA file given to the SSL set-up (empty without server authentication).
    const std::string& GetCaFile() const { return m_caFile; }

    // The local address of this computer on a connection to the server: a
    // plain TCP connect to the endpoint's host and port (nothing is sent).
    // Empty when the server cannot be reached; never throws.
    std::wstring GetLocalAddress(bool log);

    // Sets the agent's GUID (from the configuration, as registration left
    // it) as the userData header of the next call, so the server can tell
    // that a report naming this computer comes from its own agent; no header
    // before the first registration. Called under the server-call lock.
    void AttachAgentGuid();

    // ---- registration (returns) ----
    // registerAgent4-newplugins when the oldest interface version of the
    // loaded plug-ins is 2600 or more, else registerAgent4; on a client fault
    // (status 1, an operation the server does not know) registerAgent3, then
    // registerAgent2. The answer is copied into response.
    int RegisterAgent(EntityInfo& info, NodeInfo& response, int32_t oldestPluginInterfaceVersion);
    int RegisterAgentNat(EntityInfo& info, NodeInfo& response);
    // (throws) Connect time-out 0.1 s for this call.
    void UnregisterAgent(uint32_t id);

    // ---- pull mode and tasks (throw) ----
    void GetNextPendingOp(uint32_t agentId, PendingOpRecord& op);
    void RemovePendingOp(uint32_t agentId, uint32_t pendingOpId);
    uint32_t GetServerTaskVersion(uint32_t agentId);
    // The server's tasks for this agent, appended as wire records.
    void GetAllServerTasks(uint32_t agentId, std::vector<Task>& tasks);
    void NotifyAgentTasks(uint32_t agentId, const std::vector<Task>& tasks);
    // Stores the server's file fileName (a server-side path) at localPath
    // (created with mode 0600, replaced when present).
    void DownloadFile(const std::wstring& fileName, const std::wstring& localPath);

    // ---- notifications (return the status) ----
    int NotifyStatusChange(uint32_t agentId, int32_t productId, int32_t errorStatus);
    int NotifyError(uint32_t agentId, int32_t productId, int32_t errorLevel, const std::wstring& text);
    int NotifyProductsChange(uint32_t agentId, const std::vector<uint32_t>& productIds);
    int NotifyConfigurationChange(uint32_t agentId, int32_t productId, bool renew);
    // (throws)
    void NotifyGroupChange(uint32_t agentId, const std::wstring& groupName);

    // ---- products (throw) ----
    void GetProductInfo(uint32_t agentId, uint32_t productId, BasicProduct& product);
    // Stores the product's setup file at targetPath (mode 0600); ten minutes
    // for each send and receive.
    void GetSetupFile(uint32_t agentId, uint32_t productId, const std::wstring& targetPath);

    // ---- reports (log failures, never throw for a failed call) ----
    // Ask every plug-in of the container (under its lock) and send when
    // something changed since the last successful send of this proxy. A
    // report whose send failed is sent again by the next call. Exceptions of
    // the plug-ins pass through.
    void NotifyVersionInfo(uint32_t agentId, PluginContainer& container);
    void NotifyStatus(uint32_t agentId, PluginContainer& container);

    // The process-wide server-call lock.
    static CriticalSection& GetServerCallLock();

private:
    // Fault text of the failed call, then the call's data freed.
    std::string TakeFault();
    void Cleanup();

    std::string m_endpoint;
    std::string m_caFile;
    const AgentConfig& m_agentConfig;
    ServerReportCaches m_reports;
};
