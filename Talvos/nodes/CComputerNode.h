#pragma once
// A computer of the node tree: its agent connection data, status, product
// version and status lists, pending operations, error states, its own lock
// and its pull-mode and agent-revision values.
//
// Keys of its specific data (besides those of every node):
//   "NetName" network name; "Port" agent port (7030 when absent); "UUID";
//   "OsVersion" and "Status" in hexadecimal without prefix ("Status" with
//   children "Os", "ClientService", "LastAvail"); "PendingOps"; "UsePull"
//   (present: pull mode); "AgentRevision"; "Error"; "ProductVersionInfo",
//   "ModuleVersionInfo", "StatusInfo".

#include "nodes/CNodeBase.h"
#include "nodes/CNodeErrorStateManager.h"
#include "nodes/CPendingOperations.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

// One product or module version as the agent reports it.
struct NodeVersionInfo {
    std::wstring component;
    std::wstring version;
    std::wstring details;
    int32_t productId = -1;
};

struct NodeProductStatus {
    uint32_t productId = 0;
    uint32_t errorState = 0;
    std::wstring details;
};

struct NodeModuleStatus {
    std::wstring name;
    uint32_t errorState = 0;
    uint32_t execState = 0;
    std::wstring details;
    uint32_t productId = 0;
};

// An error entry of a computer with the computer's name and id.
struct NodeErrorStateInfo {
    NodeErrorEntry entry;
    std::wstring nodeName;
    uint32_t nodeId = 0;
};

class CComputerNode : public CNodeBase {
public:
    static constexpr uint16_t kDefaultAgentPort = 7030;

    // Sets "NetName" and "name"; no parent (AddChild links it).
    CComputerNode(uint32_t ownerContext, const std::wstring& displayName, const std::wstring& netName, uint32_t id);
    ~CComputerNode() override;

    using CNodeBase::LoadData;
    bool LoadData(CConfigTree&& tree) override;
    CConfigTree& UpdateData() override;
    bool IsComputer() const override { return true; }
    // Also drops the product's error mark and entries, version entries and
    // status entries.
    bool RemoveSoftwareID(uint32_t productId, bool recurse) override;
    // Empty while the agent is unavailable unless includeUnavailable; adjusted
    // by the pending operations unless unadjusted.
    void GetSoftwareIDs(std::vector<uint32_t>& out, bool includeUnavailable, bool unadjusted) override;
    uint32_t GetErrorLevel(uint32_t productId) override;
    bool HasErrorState() override;
    bool ResetErrorStates(uint32_t productId, uint32_t errorId, std::vector<uint32_t>& changedIds) override;
    // -1 without specific data or "Status"; else "Status" as hexadecimal,
    // with "Os", "ClientService" and "LastAvail" copied into info.
    int32_t GetStatus(CConfigTree& info) override;

    // ---- Agent data ----
    void SetNetName(const std::wstring& netName);
    std::wstring GetNetName() const;
    void SetPort(uint16_t port);
    uint16_t GetPort() const;
    // Whether a port is stored (the agent registered with another than 7030).
    bool HasPort() const;
    void SetUUID(const std::wstring& uuid);
    std::wstring GetUUID() const;
    void SetOsVersion(uint32_t version);
    uint32_t GetOsVersion() const;

    // Stores the state; details (may be null) gives "Os" and "ClientService";
    // with updateTime "LastAvail" becomes now; a state without agent
    // installed drops "LastAvail".
    void SetStatus(int32_t state, const CConfigTree* details, bool updateTime);
    // "Status"/"LastAvail", -1 when absent.
    int64_t GetLastAvailable() const;

    bool IsAgentAvailable() const { return m_agentAvailable; }
    void SetAgentAvailable(bool available) { m_agentAvailable = available; }
    bool UsesPull() const { return m_usePull; }
    void SetUsesPull(bool usePull) { m_usePull = usePull; }
    uint32_t GetAgentRevision() const { return m_agentRevision; }
    void SetAgentRevision(uint32_t revision) { m_agentRevision = revision; }

    // ---- Versions and status lists ----
    void SetVersionInfo(const std::vector<NodeVersionInfo>& products, const std::vector<NodeVersionInfo>& modules);
    bool GetVersionInfo(std::vector<NodeVersionInfo>& products, std::vector<NodeVersionInfo>& modules) const;
    void SetStatusInfo(const std::vector<NodeProductStatus>& products, const std::vector<NodeModuleStatus>& modules);
    bool GetStatusInfo(std::vector<NodeProductStatus>& products, std::vector<NodeModuleStatus>& modules) const;

    // ---- Error states (each change asks the virtual groups to re-evaluate
    // this computer) ----
    uint32_t AddError(uint32_t productId, const std::wstring& text, uint32_t level);
    void AddProductError(uint32_t productId);
    void RemoveProductError(uint32_t productId);
    void GetProductErrors(std::vector<uint32_t>& out) const;
    bool HasErrorEntries() const { return m_errorStates.HasErrorEntries(); }
    bool HasProductErrors() const { return m_errorStates.HasProductErrors(); }
    void GetErrorStateInfos(std::vector<NodeErrorStateInfo>& out, uint32_t productId) const;
    CNodeErrorStateManager& GetErrorStates() { return m_errorStates; }
    const CNodeErrorStateManager& GetErrorStates() const { return m_errorStates; }

    // ---- Pending operations ----
    CPendingOperations& GetPendingOperations() { return m_pendingOperations; }
    // Adds the operation with this computer's id and network name.
    bool AddPendingOperation(std::unique_ptr<CPendingOperation> operation);
    bool HasPendingOperations() const { return m_pendingOperations.HasOperations(); }
    bool ClearPendingOperations() { return m_pendingOperations.Clear(); }

    // ---- Busy state ----
    bool IsStopRequested() const { return m_stopFlag != 0; }
    void RequestStop() { m_stopFlag = 1; }
    void Hold();
    // Clears the stop flag, then releases one hold.
    void Release();
    int32_t GetHoldCount() const;
    CriticalSection& GetNodeLock() { return m_nodeLock; }

private:
    void ReevaluateVirtualGroups();

    CPendingOperations m_pendingOperations;
    CNodeErrorStateManager m_errorStates;
    bool m_agentAvailable = false;
    CriticalSection m_nodeLock;
    bool m_usePull = false;
    uint32_t m_agentRevision = 0;
};
