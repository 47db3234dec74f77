#pragma once
// The server's side of the agents: turns agent registrations into computer
// nodes, applies what agents report to the node tree, and lets other parts
// of the server wait for agent events through five listener tables.
//
// The session manager creates one manager for the server's lifetime over the
// node tree and the server log (neither owned). Every operation may be
// called from any dispatcher thread; the node tree's own lock guards the
// tree, each listener table its own entries. No agent is called while the
// tree lock is held.
//
// Who may report for a computer: a request that names a computer id is taken
// only when the id names a computer and, when the request carries the
// agent's GUID (the SOAP header's userData), that GUID is the computer's.
// A request without the GUID is refused as well, unless the setting
// "require_agent_guid" (section "server.communication") is "false" or "0"
// (a missing or empty value means on; off is logged at warning when the
// manager is made). A refused request is logged (message 7558) and treated
// like one for an unknown id.
//
// Registrations: one that names a known computer's GUID in its body must
// carry the same GUID in its header (only that agent knows it); one without
// a GUID is open. New computers are bounded per source address: at most
// "max_new_agents_per_address" (same section, default 100, 0 for no bound)
// within an hour; over it the registration fails and the refusal is logged
// once a minute per address.

#include "sessions/CEventListeners.h"
#include "sessions/EventRecords.h"
#include "sessions/NodeWireRecords.h"

#include "service/CIpAddress.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <climits>
#include <string>
#include <vector>

class CKvLocalizedLogFile;
class CNodeContainer;
class ServerTaskList;
struct NodeVersionInfo;
struct NodeProductStatus;
struct NodeModuleStatus;

// Who sent an agent-facing request.
struct AgentCaller {
    // The peer address of the connection; no address when unknown.
    CIpAddress address;
    // The peer's host name, for the log; empty when not known.
    std::wstring hostName;
    // The GUID of the request's header, when it carried one.
    bool hasGuid = false;
    std::wstring guid;
};

class CAgentsManager {
public:
    // Interface versions of the registration forms.
    static constexpr uint32_t kInterfaceVersionLegacy = 0;      // registerAgent
    static constexpr uint32_t kInterfaceVersion2 = 1;           // registerAgent2
    static constexpr uint32_t kInterfaceVersionNat = 2;         // registerAgentNat, registerAgent3
    static constexpr uint32_t kInterfaceVersion4 = 3;           // registerAgent4
    static constexpr uint32_t kInterfaceVersionNewPlugins = 4;  // registerAgent4-newplugins

    CAgentsManager(CNodeContainer& nodes, CKvLocalizedLogFile& serverLog);
    virtual ~CAgentsManager();

    CAgentsManager(const CAgentsManager&) = delete;
    CAgentsManager& operator=(const CAgentsManager&) = delete;

    CNodeContainer& GetNodeContainer() { return m_nodes; }
    CKvLocalizedLogFile& GetServerLog() { return m_log; }

    // ---- listener tables ----
    // Keys CAgentConnectEventID: an agent registered.
    CEventListeners& GetAgentConnectListeners() { return m_agentConnect; }
    // Keys CProductAddRemoveEventID with the added flag set: a product was added.
    CEventListeners& GetProductAddedListeners() { return m_productAdded; }
    // Keys CProductAddRemoveEventID with the flag clear: a product was removed.
    CEventListeners& GetProductRemovedListeners() { return m_productRemoved; }
    // Keys CAgentEventID: a computer's agent went away.
    CEventListeners& GetAgentGoneListeners() { return m_agentGone; }
    // Keys CAgentProductEventID: an agent reported a product error.
    CEventListeners& GetProductErrorListeners() { return m_productError; }

    // ---- what the agent-facing operations call ----

    // True when the id names a computer and the caller may report for it
    // (see the top of this header); otherwise logs message 7558 at trace
    // level (host name, address, id) and gives false.
    bool CheckAgentComputer(const AgentCaller& caller, uint32_t computerId);

    // Finds or creates the agent's computer, stores the registration (the
    // agent's own entity record), calls the agent back unless it is behind
    // NAT, and fills the answer (the computer's id, agent id and name). False when
    // the registration is refused (the caller reports it). Throws a
    // CKvExceptionBase when the node tree refuses a change.
    bool RegisterAgent(const AgentCaller& caller, const EntityRecord& registration, RegisteredNodeInfo& answer,
                       bool behindNat, uint32_t interfaceVersion);
    // A registration answered with an id or GUID the agent did not send
    // reaches the agent only after the jobs it starts may already call it:
    // until the agent reports with them (its first report that passes
    // CheckAgentComputer) it answers such calls as another agent. Waits, at
    // most `limit` and no longer than the server runs, until the computer's
    // agent holds its registration's answer; true when it does. After a
    // wait that ran out the computer is not waited for again.
    bool WaitUntilAgentHoldsAnswer(uint32_t computerId, std::chrono::milliseconds limit);
    // State 20002, agent unavailable, a state notification unless somebody
    // waits for the agent to go, then the agent-gone table is signalled.
    // False for an id that names no computer.
    bool UnregisterAgent(uint32_t computerId);
    // The product entered (state other than 0 and 1) or left an error state.
    bool NotifyStatusChange(uint32_t computerId, uint32_t productId, uint32_t state);
    // An error entry of the product (consoles are told unless somebody waits
    // on the product-error table), then the table is signalled.
    bool NotifyError(uint32_t computerId, uint32_t productId, uint32_t errorLevel, const std::wstring& text);
    // The product's configuration changed on the agent: the configuration
    // jobs that follow are queued.
    bool NotifyConfigurationChange(uint32_t computerId, uint32_t productId, bool renew);
    // Moves the computer into the group of the path; throws
    // CKvLocalizedException 7800 (computer name, path) when the path names
    // no group.
    void NotifyGroupChange(uint32_t computerId, const std::wstring& groupPath);
    // The agent's product list now; an empty list means the agent is gone.
    bool NotifyProductsChange(uint32_t computerId, const std::vector<uint32_t>& productIds);
    bool NotifyStatus(uint32_t computerId, const std::vector<NodeProductStatus>& products,
                      const std::vector<NodeModuleStatus>& modules);
    bool NotifyVersionInfo(uint32_t computerId, const std::vector<NodeVersionInfo>& products,
                           const std::vector<NodeVersionInfo>& modules);

    // The computer's next pending operation as its agent receives it (it
    // stays queued until removed); operations of kinds this server cannot
    // make are passed over. When none waits at all: false, the computer's
    // state becomes 20000 and the virtual groups re-evaluate it. Passes on
    // the failure of an operation that cannot be described (an unknown
    // software package).
    bool GetNextPendingOperation(uint32_t computerId, PendingOpRecord& operation);
    // Removes the operation; false when the computer holds no such operation.
    bool RemovePendingOperation(uint32_t computerId, uint32_t operationId);
    // The server tasks of the computer and of every group above it; false
    // when the server has no task table (then nothing is appended).
    bool GetServerTasks(uint32_t computerId, ServerTaskList& out);
    // The sum of the task versions from the computer up to the root;
    // 0xFFFFFFFF for an unknown id.
    uint32_t GetServerTaskVersion(uint32_t computerId);

    // Whether requests must carry the agent's GUID ("require_agent_guid").
    static bool IsAgentGuidRequired();
    // New computers one source address may register within an hour; 0 for
    // no bound ("max_new_agents_per_address").
    static uint32_t GetNewAgentsPerAddress();

protected:
    // Seconds on a clock that never goes back (the registration bound).
    virtual int64_t NowSeconds() const;

    // Asks the agent at the address and port for its interface version (the
    // request carries the agent's GUID in its header). True when it answers.
    virtual bool CallAgentBack(const CIpAddress& address, uint32_t port, const std::wstring& guid);

private:
    bool FindRegisteredComputer(const EntityRecord& registration, uint32_t& computerId, std::wstring& newName);
    uint32_t CreateComputer(const AgentCaller& caller, const EntityRecord& registration, const std::wstring& name);
    void RegisterNewComputer(uint32_t computerId, const AgentCaller& caller, const EntityRecord& registration,
                             bool behindNat);
    void RegisterKnownComputer(uint32_t computerId, const AgentCaller& caller, const EntityRecord& registration,
                               bool behindNat, uint32_t interfaceVersion);
    bool UpdateKnownComputer(uint32_t computerId, const CIpAddress& address, const EntityRecord& registration,
                             bool behindNat, uint32_t interfaceVersion, bool answered);
    void ApplyProducts(uint32_t computerId, const std::vector<uint32_t>& productIds);
    bool ApplyProductsChange(uint32_t computerId, const std::vector<uint32_t>& productIds,
                             std::vector<uint32_t>& removed);
    std::wstring UniqueNodeName(const std::wstring& name);
    CIpAddress CallbackAddress(const AgentCaller& caller, const EntityRecord& registration) const;
    bool RegistrationGuidAccepted(const AgentCaller& caller, const EntityRecord& registration);
    // Takes one new computer from the address's hourly bound (under the
    // registration lock); throws when the bound is used up.
    void TakeNewComputerFromBound(const AgentCaller& caller);

    CNodeContainer& m_nodes;
    CKvLocalizedLogFile& m_log;
    CEventListeners m_agentConnect;
    CEventListeners m_productAdded;
    CEventListeners m_productRemoved;
    CEventListeners m_agentGone;
    CEventListeners m_productError;
    // Registrations run one at a time, so that two agents of one name cannot
    // both take the same free name or computer.
    CriticalSection m_registrationLock;
    // New computers per source address within the last hour (under the
    // registration lock).
    struct NewComputerWindow {
        std::deque<int64_t> created;
        int64_t lastRefusalLogged = INT64_MIN;
    };
    std::unordered_map<uint32_t, NewComputerWindow> m_newComputers;
    uint32_t m_boundSweep = 0;
    // Computers whose agent has not yet reported with the id and GUID its
    // registration was answered with.
    std::mutex m_answerLock;
    std::condition_variable m_answerTaken;
    std::unordered_set<uint32_t> m_answerNotTaken;
};
