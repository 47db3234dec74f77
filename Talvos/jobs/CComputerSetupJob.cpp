#include "jobs/CComputerSetupJob.h"

#include "jobs/CAgentInstallManager.h"
#include "nodes/AgentStates.h"
#include "nodes/CNodeContainer.h"
#include "peers/CClientServiceConnection.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "sessions/CAgentEventID.h"
#include "sessions/CAgentProductEventID.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CEventListener.h"
#include "sessions/CEventListeners.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CProductAddRemoveEventID.h"
#include "sessions/NodeWireRecords.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kAgentId = CComputerSetupJob::kAgentSoftwareId;

// Signalled from the threads that serve the agents' requests; the job only
// polls the flag. The flag outlives the listener, which its table owns.
class CSetupJobProductChangeListener : public CEventListener {
public:
    explicit CSetupJobProductChangeListener(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    void OnEvent() override { m_flag->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// A listener registered for the life of the object.
class ScopedListener {
public:
    ScopedListener(CEventListeners& table, const CEventID& event)
        : m_table(table), m_event(event.Clone()), m_flag(std::make_shared<std::atomic<bool>>(false)) {
        m_listener = m_table.AddListener(*m_event, std::make_unique<CSetupJobProductChangeListener>(m_flag));
    }
    ~ScopedListener() { m_table.RemoveListener(*m_event, m_listener); }
    ScopedListener(const ScopedListener&) = delete;
    ScopedListener& operator=(const ScopedListener&) = delete;

    bool Signalled() const { return m_flag->load(); }

private:
    CEventListeners& m_table;
    std::unique_ptr<CEventID> m_event;
    std::shared_ptr<std::atomic<bool>> m_flag;
    CEventListener* m_listener = nullptr;
};

CAgentsManager& AgentsManager() {
    if (CAgentsManager* agents = GetComputerJobAgentsManager()) return *agents;
    CKvSessionManager* manager = GetSessionManager();
    if (!manager || !manager->GetAgentsManager()) throw Exception(L"The agents' registry is not available.", -1);
    return *manager->GetAgentsManager();
}

CNodeContainer& Nodes() { return *GetNodeContainer(); }

}  // namespace

std::wstring ToParameterText(const CConfigTree& tree) {
    std::wstring text;
    for (const auto& [section, keys] : tree.GetChildren()) {
        text += L"[" + section + L"]$";
        for (const auto& [key, value] : keys->GetChildren()) text += key + L"=" + value->GetString() + L"$";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

CComputerSetupJob::CComputerSetupJob(CAgentInstallerPaths* paths, uint32_t requesterId, uint32_t nodeId,
                                     const std::wstring& netName, uint32_t softwareId, uint32_t productId,
                                     const CConfigTree& setupConfig, bool uninstall, const std::wstring& login,
                                     const std::wstring& password, bool fromPending, bool agentFirst,
                                     const SetupFileParameters* fileParameters, bool modify)
    : CServerJobBase(requesterId, nodeId, productId, netName, fromPending, kJobKindSetup),
      m_paths(paths),
      m_softwareId(softwareId),
      m_setupConfig(setupConfig),
      m_uninstall(uninstall),
      m_login(login),
      m_password(password),
      m_agentFirst(agentFirst),
      m_modify(modify) {
    if (fileParameters) m_fileParameters = *fileParameters;
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (repository && repository->HasSoftware(softwareId) && !repository->GetWithInstaller(softwareId))
        m_jobKind = kJobKindFileSetup;
}

CComputerSetupJob::~CComputerSetupJob() {
    // The password is not left behind in freed memory.
    std::fill(m_password.begin(), m_password.end(), L'\0');
}

std::wstring CComputerSetupJob::PackageName() {
    CSoftwareRepository* repository = GetSoftwareRepository();
    return repository ? repository->GetSoftwareName(m_softwareId) : std::to_wstring(m_softwareId);
}

std::wstring CComputerSetupJob::GetJobText() {
    if (m_haveJobText) return m_jobText;
    if (m_jobKind == kJobKindFileSetup) {
        CSoftwareRepository* repository = GetSoftwareRepository();
        m_jobText = FormatText(7325, repository ? repository->GetSoftwareName(GetProductId())
                                                : std::to_wstring(GetProductId()));
    } else {
        m_jobText = FormatText(m_uninstall ? 7324 : 7323, PackageName());
    }
    m_haveJobText = true;
    return m_jobText;
}

void CComputerSetupJob::OnLevelMessage(int level, const std::wstring& text) {
    WriteNodeLog(level, GetNodeDisplayName() + L" " + GetJobText() + L": " + text);
}

void CComputerSetupJob::Fail(uint32_t id) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id);
    throw e;
}

void CComputerSetupJob::Fail(uint32_t id, const std::wstring& parameter) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, parameter);
    throw e;
}

bool CComputerSetupJob::StillNeeded() {
    const bool has = Nodes().NodeHasSoftwareID(GetNodeId(), m_softwareId, true, IsChained());
    return m_uninstall ? has : !has;
}

bool CComputerSetupJob::AgentRecorded() { return Nodes().NodeHasSoftwareID(GetNodeId(), kAgentId, true, true); }

bool CComputerSetupJob::OsSupported() {
    ISoftwareRepositoryQueries* repository = GetSoftwareRepositoryQueries();
    return repository && repository->IsOsSupported(m_softwareId, Nodes().GetOsVersion(GetNodeId()));
}

bool CComputerSetupJob::QueuePendingInstall() {
    if (IsChained() || !AgentRecorded()) return false;
    IComputerJobs* jobs = GetComputerJobs();
    std::unique_ptr<CPendingOperation> operation =
        jobs ? jobs->MakeInstallOperation(m_softwareId, GetProductId(), !m_uninstall,
                                          m_fileParameters ? &*m_fileParameters : nullptr, m_modify)
             : nullptr;
    if (!operation) {
        OnLevelMessage(KvLogError, L"The work could not be kept as a pending operation for the agent.");
        return false;
    }
    Nodes().AddPendingOperation(GetNodeId(), std::move(operation));
    return true;
}

bool CComputerSetupJob::DoWork(int32_t& agentState, std::wstring& details) {
    try {
        Outcome outcome = Outcome::NothingDone;
        if (m_modify)
            outcome = Modify(agentState);
        else if (m_uninstall)
            outcome = Uninstall(agentState);
        else
            outcome = Install(agentState);
        switch (outcome) {
        case Outcome::Queued: agentState = ToBusyAgentState(agentState); break;
        case Outcome::AgentRemoved: agentState = AGENT_STATE_REACHABLE_NO_AGENT; break;
        case Outcome::Done: agentState = AGENT_STATE_AGENT_REACHABLE; break;
        case Outcome::NothingDone: break;  // nothing was learnt about the computer
        }
        return true;
    } catch (const CKvLocalizedException& e) {
        details = GetJobText() + L": " + e.GetDisplayText();
        OnLevelMessage(KvLogError, e.GetDisplayText());
    } catch (const Exception& e) {
        details = GetJobText() + L": " + e.text();
        OnLevelMessage(KvLogError, e.text());
    }
    return false;
}

CComputerSetupJob::Outcome CComputerSetupJob::Modify(int32_t agentState) {
    if (!Nodes().NodeHasSoftwareID(GetNodeId(), m_softwareId, true, true)) return Outcome::NothingDone;
    if (IsComputerReachableState(agentState)) {
        if (!Connection().InstallProductSetupOnly(GetProductId(), m_setupConfig)) Fail(2521, PackageName());
        return Outcome::Done;
    }
    if (IsChained()) Fail(2504);
    if (!QueuePendingInstall()) Fail(2521, PackageName());
    Nodes().SetAgentAvailable(GetNodeId(), false);
    return Outcome::Queued;
}

CComputerSetupJob::Outcome CComputerSetupJob::Install(int32_t agentState) {
    const bool reachable = IsComputerReachableState(agentState);
    bool agentReachable = IsAgentReachableState(agentState);
    const bool isAgent = m_softwareId == kAgentId;
    if (reachable) {
        bool acts = StillNeeded() && OsSupported();
        if (isAgent && !Nodes().NodeHasSoftwareID(GetNodeId(), kAgentId, false, IsChained())) acts = true;
        if (!acts) return Outcome::NothingDone;
    } else if (isAgent ? AgentRecorded() : !AgentRecorded()) {
        Fail(2504);
    }

    Report(KvLogInfo, 2500);
    if (isAgent || (!agentReachable && !AgentRecorded() && m_agentFirst)) {
        Report(KvLogInfo, 2502);
        DeployAgent();
        if (isAgent) return Outcome::Done;
        agentReachable = true;
    } else if (!agentReachable && !AgentRecorded()) {
        Fail(7407);
    }

    if (!agentReachable) {
        if (!QueuePendingInstall()) Fail(2521, PackageName());
        Nodes().SetAgentAvailable(GetNodeId(), false);
        return Outcome::Queued;
    }
    if (!OsSupported() || !StillNeeded()) return Outcome::NothingDone;
    if (Nodes().GetUsePull(GetNodeId())) {
        if (!QueuePendingInstall()) Fail(2521, PackageName());
        return Outcome::Queued;
    }
    if (!InstallThroughAgent()) {
        if (m_jobKind == kJobKindFileSetup) Fail(7797);
        Fail(2521, PackageName());
    }
    Report(KvLogInfo, 7327);
    return Outcome::Done;
}

void CComputerSetupJob::DeployAgent() {
    CNodeContainer& nodes = Nodes();
    if (!IsChained()) nodes.DropPendingOperations(GetNodeId(), true);
    CConfigTree setup;
    CConfigTree configuration;
    nodes.GetNodeSetupData(GetNodeId(), kAgentId, setup, false);
    nodes.GetNodeConfigData(GetNodeId(), kAgentId, configuration, false);
    std::wstring uuid;
    nodes.GetComputerUUID(GetNodeId(), uuid, true);
    CKvLogger* nodeLog = GetComputerNodeLog();
    CAgentInstallManager manager(m_paths, nodeLog, GetComputerName(), GetAddress(), GetNodeDisplayName(), uuid,
                                 &Connection(), m_login, m_password, ToParameterText(setup),
                                 ToParameterText(configuration));
    manager.Install();
}

bool CComputerSetupJob::InstallThroughAgent() {
    return m_jobKind == kJobKindFileSetup ? CopyPackageFiles() : InstallWithInstaller();
}

bool CComputerSetupJob::InstallWithInstaller() {
    CAgentsManager& agents = AgentsManager();
    const uint32_t nodeId = GetNodeId();
    const uint32_t productId = GetProductId();
    ScopedListener added(agents.GetProductAddedListeners(), CProductAddRemoveEventID(nodeId, productId, true));
    ScopedListener reported(agents.GetProductErrorListeners(), CAgentProductEventID(nodeId, productId));
    CConfigTree configuration;
    Nodes().GetNodeConfigData(nodeId, productId, configuration, false);
    if (!Connection().InstallProduct(productId, m_setupConfig, configuration)) return false;

    const ComputerJobTimings timings = GetComputerJobTimings();
    const uint32_t poll = timings.pollMs ? timings.pollMs : 1;
    for (uint64_t waited = 0;; waited += poll) {
        if (added.Signalled()) return true;
        if (reported.Signalled()) {
            std::vector<NodeErrorStateInfo> errors;
            Nodes().GetNodeErrorStateInfo(nodeId, productId, errors);
            if (errors.empty()) return true;
            const NodeErrorEntry& error = errors.front().entry;
            Nodes().ResetErrorState(nodeId, productId, error.errorId);
            throw Exception(error.text, -1);
        }
        if (waited >= timings.installWaitMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll));
    }
    Fail(7696);
}

bool CComputerSetupJob::CopyPackageFiles() {
    // The agent's own list of products decides whether the product is there.
    // A list that cannot be read is a failure: nothing was copied.
    std::vector<BasicProductRecord> products;
    try {
        if (!Connection().ListInstalledProducts(products)) return false;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning,
              L"The products of computer " << GetNodeId() << L" could not be read from its agent: " << e.text());
        return false;
    }
    std::vector<uint32_t> ids{kAgentId};
    for (const BasicProductRecord& product : products) ids.push_back(product.productId);
    Nodes().UpdateNodeSoftware(GetNodeId(), ids);
    if (!Nodes().NodeHasSoftwareID(GetNodeId(), GetProductId(), true, true)) return true;

    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) return false;
    const CSoftwarePackageInfo package = repository->GetSoftware(m_softwareId);
    std::vector<std::wstring> files;
    for (const std::wstring& file : package.GetFiles()) files.push_back(repository->GetPackageFilePath(package, file));
    const std::wstring program = m_fileParameters ? m_fileParameters->fileName : std::wstring();
    const std::wstring parameters = m_fileParameters ? m_fileParameters->commandLine : std::wstring();
    return Connection().CopyFiles(GetProductId(), files, program, parameters);
}

bool CComputerSetupJob::WaitForEvent(CEventListeners& table, const CEventID& event, uint32_t waitMs,
                                     const std::function<bool()>& request) {
    ScopedListener listener(table, event);
    if (!request()) Fail(2523);
    const ComputerJobTimings timings = GetComputerJobTimings();
    const uint32_t poll = timings.pollMs ? timings.pollMs : 1;
    for (uint64_t waited = 0;; waited += poll) {
        if (listener.Signalled()) return true;
        if (waited >= waitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll));
    }
}

CComputerSetupJob::Outcome CComputerSetupJob::Uninstall(int32_t agentState) {
    const bool reachable = IsComputerReachableState(agentState);
    if (reachable) {
        if (!StillNeeded()) return Outcome::NothingDone;
    } else if (!AgentRecorded()) {
        Fail(2504);
    }
    Report(KvLogInfo, 2501);
    if (!IsAgentReachableState(agentState)) {
        // A removal that can be kept for later waits for the agent; one that
        // cannot (it came from a pending operation itself) fails rather than
        // being dropped unseen.
        if (!QueuePendingInstall()) Fail(2504);
        Nodes().SetAgentAvailable(GetNodeId(), false);
        return Outcome::Queued;
    }
    const uint32_t waitMs = GetComputerJobTimings().removalWaitMs;
    CAgentsManager& agents = AgentsManager();
    const auto request = [&] { return Connection().UninstallProduct(GetProductId(), m_setupConfig); };
    if (m_softwareId == kAgentId) {
        if (!WaitForEvent(agents.GetAgentGoneListeners(), CAgentEventID(GetNodeId()), waitMs, request)) Fail(2525);
        Report(KvLogInfo, 2524);
        return Outcome::AgentRemoved;
    }
    if (!WaitForEvent(agents.GetProductRemovedListeners(), CProductAddRemoveEventID(GetNodeId(), GetProductId(), false),
                      waitMs, request))
        Fail(2523);
    Report(KvLogInfo, 2524);
    return Outcome::Done;
}
