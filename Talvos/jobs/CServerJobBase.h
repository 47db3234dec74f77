#pragma once
// The frame of every job that works on one computer through its agent (the
// configuration and the setup job): it holds the computer while the job
// lives, runs the job's work under the computer's own lock with a fresh
// agent connection, brings the computer's agent state up to date, records an
// error state when the work fails, runs the computer's next pending
// operation when the job belongs to a chain of them, and tells the consoles
// what became of the computer.

#include "jobs/CJobBase.h"

#include "nodes/CNodeStateManager.h"
#include "service/CIpAddress.h"
#include "service/CKvVekMessage.h"

#include <cstdint>
#include <memory>
#include <string>

class CAgentsManager;
class CNodeContainer;
class CServerServiceConfig;
class CClientServiceConnection;
class CKvLocalizedLogFile;

// The waits of the computer jobs. The defaults are the product's; tests
// shorten them. A negative update delay means `updatejob_delay` seconds of
// the server configuration.
struct ComputerJobTimings {
    int32_t updateDelayMs = -1;
    uint32_t installWaitMs = 900000;
    uint32_t removalWaitMs = 120000;
    uint32_t pollMs = 1000;
    // How long a job waits for an agent that has not yet taken its
    // registration's answer (a new id or GUID) before calling it.
    uint32_t registrationAnswerWaitMs = 30000;
};

// Process-wide; read by each job when it needs them.
void SetComputerJobTimings(const ComputerJobTimings& timings);
ComputerJobTimings GetComputerJobTimings();

// The port the computer's agent registered with, else the configured agent
// port.
uint32_t GetComputerAgentPort(CNodeContainer& nodes, uint32_t nodeId, const CServerServiceConfig& config);

// The agents' registry whose listener tables the setup job waits on: the
// one given here, else the session manager's (tests that run jobs without a
// started server give their own).
void SetComputerJobAgentsManager(CAgentsManager* agents);
CAgentsManager* GetComputerJobAgentsManager();

class CServerJobBase : public CJobBase, public CKvVekMessage {
public:
    // Job kinds: the setup job of a package with an installer (0), of a
    // package that is only files (1); the configuration job (2).
    static constexpr int32_t kJobKindSetup = 0;
    static constexpr int32_t kJobKindFileSetup = 1;
    static constexpr int32_t kJobKindConfig = 2;

    // Reads the computer's current state; without minimize_refresh the
    // consoles are told at once that a job is on the computer.
    CServerJobBase(uint32_t requesterId, uint32_t nodeId, uint32_t productId, const std::wstring& computerName,
                   bool chained, int32_t jobKind);
    ~CServerJobBase() override;

    // Runs the job once (nothing during the server's shutdown).
    void Run() final;

    // The job's description for its reports.
    virtual std::wstring GetJobText() = 0;
    // The job's work on the agent; false on failure with the reason in
    // details. The agent state may be changed.
    virtual bool DoWork(int32_t& agentState, std::wstring& details) = 0;

    // The computer's own log, or null when the computer is gone. The caller
    // writes to it with the node tree's lock held.
    CKvLocalizedLogFile* GetComputerNodeLog();

    int32_t GetAgentState() const { return m_agentState; }
    uint32_t GetNodeId() const { return m_nodeId; }
    uint32_t GetProductId() const { return m_productId; }
    bool IsChained() const { return m_chained; }
    int32_t GetJobKind() const { return m_jobKind; }

protected:
    // Writes one line to the computer's own log (nothing when it is gone).
    void WriteNodeLog(int level, const std::wstring& line);
    CClientServiceConnection& Connection() { return *m_connection; }
    const CIpAddress& GetAddress() const { return m_address; }
    const std::wstring& GetComputerName() const { return m_computerName; }
    uint32_t GetRequesterId() const { return m_requesterId; }
    // The computer's display name (empty when it is gone).
    std::wstring GetNodeDisplayName();

    int32_t m_jobKind;

private:
    void TellConsoles(bool failed, uint32_t errorId, const std::wstring& details);

    int32_t m_agentState;
    uint32_t m_requesterId;
    uint32_t m_nodeId;
    uint32_t m_productId;
    std::wstring m_computerName;
    CIpAddress m_address;
    std::unique_ptr<CClientServiceConnection> m_connection;
    CNodeStateManager m_hold;
    bool m_chained;
};
