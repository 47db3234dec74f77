#include "jobs/CComputerConfigJob.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "nodes/AgentStates.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IComputerJobs.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/NodeDataMerge.h"
#include "peers/CClientServiceConnection.h"
#include "repository/CSoftwareRepository.h"
#include "repository/TemplatesParser.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ServerTaskRecords.h"

#include "ConfigurationRecords.h"
#include "corlibw/CKvLogger.h"

#include <chrono>
#include <thread>

namespace {

constexpr uint32_t kAgentProductId = CNodeContainer::kAgentProductId;
// A client fault: the agent refused the request itself.
constexpr int32_t kSoapClientFault = 1;

[[noreturn]] void ThrowJobMessage(uint32_t id) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id);
    throw e;
}

// A product's settings as the merge takes them: its GUI plug-in's
// defaults, else its configuration template; false when it has neither.
bool ProductDefaults(CSoftwareRepository& repository, uint32_t productId, NodeDataTemplate& out) {
    CPluginConfigData defaults;
    if (repository.GetConfigDefaults(productId, defaults)) {
        for (const auto& [section, keys] : defaults) {
            NodeDataTemplateSection part{section, {}};
            for (const auto& [key, value] : keys) part.parameters.push_back({key, value});
            out.push_back(std::move(part));
        }
        return true;
    }
    CProductTemplate productTemplate;
    if (!BuildProductConfigTemplate(repository, productId, productTemplate)) return false;
    for (const ConfigurationSectionRecord& section : productTemplate.config.sections) {
        NodeDataTemplateSection part{section.name, {}};
        for (const ConfigurationParameterRecord& parameter : section.parameters)
            part.parameters.push_back({parameter.name, parameter.value});
        out.push_back(std::move(part));
    }
    return true;
}

// The name of a command tree's one entry; empty unless it has exactly one.
std::wstring CommandNameOf(const CConfigTree& command) {
    if (command.GetChildren().size() != 1) return std::wstring();
    return command.GetChildren().begin()->first;
}

}  // namespace

std::wstring GetNodeUpdateURL(uint32_t nodeId) {
    try {
        CNodeContainer* nodes = GetNodeContainer();
        CKvSessionManager* manager = GetSessionManager();
        AutomaticUpdateModeHandler* mirrors = manager ? manager->GetServerGuxInterface() : nullptr;
        if (!nodes || !mirrors) {
            KVLOG(KvLogWarning, L"No update mirror is set up; computer " << nodeId << L" has no update address.");
            return std::wstring();
        }
        const AutoUpdateSettings settings = nodes->GetAutomaticUpdateSettings(nodeId);
        if (settings.server.empty() || !mirrors->HasMirror(settings.server)) {
            KVLOG(KvLogWarning, L"Computer " << nodeId << L" names no known update mirror ('" << settings.server
                                             << L"'); it has no update address.");
            return std::wstring();
        }
        const bool test = settings.testMode && mirrors->IsTestMode(settings.server);
        const int32_t port =
            test ? mirrors->GetHttpServerTestPort(settings.server) : mirrors->GetHttpServerPort(settings.server);
        return L"http://" + mirrors->GetHttpServerIp(settings.server) + L":" + std::to_wstring(port);
    } catch (const Exception& e) {
        KVLOG(KvLogError,
              L"The update address of computer " << nodeId << L" could not be found: " << e.GetDisplayText());
        return std::wstring();
    }
}

CComputerConfigJob::CComputerConfigJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, int32_t kind,
                                       const CConfigTree& data, uint32_t productId, const ServerTaskData* task,
                                       bool chained)
    : CServerJobBase(requesterId, nodeId, productId, netName, chained, kJobKindConfig),
      m_task(task ? std::make_unique<ServerTaskData>(*task) : nullptr),
      m_data(data),
      m_kind(kind) {}

CComputerConfigJob::~CComputerConfigJob() = default;

std::wstring CComputerConfigJob::GetJobText() {
    if (m_haveJobText) return m_jobText;
    switch (m_kind) {
    case kKindCommand: m_jobText = FormatText(3007); break;
    case kKindServerTaskCommand: m_jobText = FormatText(3004, m_task ? m_task->TaskName : std::wstring()); break;
    case kKindProductUpdate: m_jobText = FormatText(7634, GetNodeUpdateURL(GetNodeId())); break;
    case kKindServerTasks: m_jobText = FormatText(7693); break;
    default: m_jobText = FormatText(3006); break;
    }
    m_haveJobText = true;
    return m_jobText;
}

void CComputerConfigJob::OnLevelMessage(int level, const std::wstring& text) {
    const std::wstring node = GetNodeDisplayName();
    const std::wstring job = GetJobText();
    std::wstring prefix;
    if (m_kind == kKindServerTasks) {
        prefix = FormatText(7711, node, job);
    } else {
        std::wstring product;
        CSoftwareRepository* repository = GetSoftwareRepository();
        try {
            product = repository ? repository->GetSoftware(GetProductId()).GetName() : std::to_wstring(GetProductId());
        } catch (const CKvLocalizedException& e) {
            product = e.GetDisplayText();
            level = KvLogWarning;
        }
        if (m_kind == kKindCommand || m_kind == kKindServerTaskCommand) {
            const std::wstring command = CommandNameOf(m_data);
            prefix = FormatText(m_task ? 3009 : 3010, node, product, job, command);
        } else {
            prefix = FormatText(3008, node, job, product);
        }
    }
    WriteNodeLog(level, prefix + L": " + text);
}

bool CComputerConfigJob::DoWork(int32_t& agentState, std::wstring& details) {
    CNodeContainer& nodes = *GetNodeContainer();
    const uint32_t nodeId = GetNodeId();
    if (m_kind != kKindServerTasks && (!nodes.NodeHasSoftwareID(nodeId, kAgentProductId, true, IsChained()) ||
                                       !nodes.NodeHasSoftwareID(nodeId, GetProductId(), true, IsChained())))
        return true;
    Report(KvLogInfo, 1500);
    // Without the scheduler's task table the list would be empty, and an
    // empty list would wipe the agent's tasks (now or when kept for later).
    if (m_kind == kKindServerTasks && !GetServerTaskSource()) {
        const std::wstring text = L"The server task table is not available yet.";
        details = GetJobText() + L": " + text;
        OnLevelMessage(KvLogError, text);
        return false;
    }
    if (IsAgentReachableState(agentState)) {
        try {
            DoAgentWork();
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
    if (nodes.NodeHasSoftwareID(nodeId, kAgentProductId, true, false) && !IsChained() &&
        LeavePendingOperation(agentState))
        return true;
    nodes.SetAgentAvailable(nodeId, false);
    details = GetJobText() + L": " + FormatText(1503);
    Report(KvLogError, 1503);
    return false;
}

bool CComputerConfigJob::LeavePendingOperation(int32_t& agentState) {
    IComputerJobs* jobs = GetComputerJobs();
    std::unique_ptr<CPendingOperation> operation;
    if (jobs) {
        switch (m_kind) {
        case kKindPushConfiguration:
        case kKindReadConfiguration: operation = jobs->MakeConfigOperation(GetProductId()); break;
        case kKindCommand:
        case kKindServerTaskCommand: operation = jobs->MakeCommandOperation(GetProductId(), m_data); break;
        case kKindProductUpdate: operation = jobs->MakeUpdateCommandOperation(GetProductId()); break;
        case kKindServerTasks: operation = jobs->MakeSyncServerTasksOperation(); break;
        default: return true;  // an unknown kind has nothing to leave behind
        }
    }
    if (!operation) {
        OnLevelMessage(KvLogError, L"The work could not be kept as a pending operation for the agent.");
        return false;
    }
    CNodeContainer& nodes = *GetNodeContainer();
    nodes.AddPendingOperation(GetNodeId(), std::move(operation));
    nodes.SetAgentAvailable(GetNodeId(), false);
    agentState = ToBusyAgentState(agentState);
    return true;
}

void CComputerConfigJob::DoAgentWork() {
    CClientServiceConnection& agent = Connection();
    switch (m_kind) {
    case kKindPushConfiguration:
        if (!agent.SetProductConfig(GetProductId(), m_data)) ThrowJobMessage(1507);
        Report(KvLogInfo, 1509);
        break;
    case kKindReadConfiguration: ReadConfiguration(); break;
    case kKindCommand:
    case kKindServerTaskCommand:
        if (!agent.SendCommand(GetProductId(), m_data)) ThrowJobMessage(1506);
        Report(KvLogInfo, 1510);
        break;
    case kKindProductUpdate: UpdateProduct(); break;
    case kKindServerTasks: SendServerTasks(); break;
    default: break;
    }
}

void CComputerConfigJob::ReadConfiguration() {
    m_data.DeleteChildren();
    if (!Connection().GetProductConfig(GetProductId(), m_data)) ThrowJobMessage(1508);
    CSoftwareRepository* repository = GetSoftwareRepository();
    std::wstring productName;
    if (repository) {
        // Keys the agent did not send get the product's defaults; what the
        // agent sent is kept. A product without defaults is stored as read.
        try {
            NodeDataTemplate defaults;
            if (ProductDefaults(*repository, GetProductId(), defaults)) MergeNodeData(m_data, defaults, true);
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, L"The defaults of product " << GetProductId() << L" could not be merged into the "
                                                            << L"configuration read from the agent: " << e.text());
        }
        if (repository->HasSoftware(GetProductId())) productName = repository->GetSoftwareName(GetProductId());
    }
    CNodeContainer& nodes = *GetNodeContainer();
    if (!nodes.SetNodesConfigData({GetNodeId()}, GetProductId(), m_data)) ThrowJobMessage(1504);
    Report(KvLogInfo, 1501);
    nodes.AddNodeError(GetNodeId(), GetProductId(), FormatText(7478, productName), 2, true);
    Report(KvLogInfo, 1512);
}

void CComputerConfigJob::UpdateProduct() {
    const ComputerJobTimings timings = GetComputerJobTimings();
    int64_t delayMs = timings.updateDelayMs;
    if (delayMs < 0) {
        CServerServiceConfig* config = GetServerConfig();
        delayMs = static_cast<int64_t>(config ? config->GetUpdateJobDelay() : 10) * 1000;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    bool updated = false;
    try {
        updated = Connection().UpdateProduct(GetProductId(), GetNodeUpdateURL(GetNodeId()));
    } catch (const CKvLocalizedException& e) {
        if (e.code() == kSoapClientFault) ThrowJobMessage(7622);
        throw;
    }
    if (!updated) ThrowJobMessage(7621);
    Report(KvLogInfo, 1513);
}

void CComputerConfigJob::SendServerTasks() {
    ServerTaskList tasks;
    GetNodeContainer()->CollectServerTasksOnPath(GetNodeId(), tasks);
    Connection().SetTasks(tasks);
    Report(KvLogInfo, 7682);
}
