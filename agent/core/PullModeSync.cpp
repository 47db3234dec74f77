#include "core/PullModeSync.h"

#include "core/AgentConfig.h"
#include "core/AgentFileTransfer.h"
#include "core/AgentMessages.h"
#include "core/AgentWireConversions.h"
#include "core/CAgent.h"
#include "core/CommandHandlers.h"
#include "core/ServerProxy.h"

#include "plugins/EnterprisePlugin.h"
#include "plugins/PluginContainer.h"

#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : uint32_t {
    MSG_SYNCHRONIZING = 1101,
    MSG_NO_PENDING_OPERATIONS = 1103,
    MSG_WAITING_FOR_PLUGIN = 1104,
    MSG_PLUGIN_STATE_NOT_REACHED = 1105,
};

// The error level of a failed pending operation in the report to the server.
constexpr int32_t PENDING_OP_ERROR_LEVEL = 1;

// The SOAP context that holds one operation's wire records; freed with all
// it holds when the operation is done.
class OperationContext {
public:
    OperationContext() : m_soap(KvSoapNewContext()) {
        if (!m_soap) throw Exception(L"Out of memory for a pending operation.", -1);
    }
    ~OperationContext() {
        vCleanupSoapData(m_soap);
        KvSoapFreeContext(m_soap);
    }
    OperationContext(const OperationContext&) = delete;
    OperationContext& operator=(const OperationContext&) = delete;
    struct soap* get() const {
        return m_soap;
    }

private:
    struct soap* m_soap;
};

// Logs the operation's message, runs it and logs the message followed by
// message 1002 when it succeeded.
void Run(uint32_t message, const std::function<void()>& execution) {
    const std::wstring text = AgentMessage(message);
    KVLOG(KvLogInfo, text);
    execution();
    KVLOG(KvLogInfo, text << AgentMessage(MSG_DONE));
}

// The parts of a name that the server gives: "\\" and "/" both separate.
std::wstring DirectoryPart(const std::wstring& name) {
    const size_t at = name.find_last_of(L"\\/");
    return at == std::wstring::npos ? std::wstring() : name.substr(0, at);
}

std::wstring NamePart(const std::wstring& name) {
    const size_t at = name.find_last_of(L"\\/");
    return at == std::wstring::npos ? name : name.substr(at + 1);
}

}  // namespace

PullModeSync::PullModeSync(CAgent& agent, CommandHandlers& handlers, std::chrono::milliseconds step)
    : m_agent(agent), m_handlers(handlers), m_step(step) {}

void PullModeSync::synchronizeWithServer() {
    const std::wstring synchronizing = AgentMessage(MSG_SYNCHRONIZING);
    KVLOG(KvLogInfo, synchronizing);
    ServerProxy* server = m_agent.GetServerProxy();
    PluginContainer* container = m_agent.GetPluginContainer();
    if (!server || !container) throw Exception(L"The agent's parts for the synchronization are not set up.", -1);
    AgentConfig& config = m_agent.GetConfiguration();
    const uint32_t agentId = m_agent.GetAgentId();

    // The tasks, only when the server's list changed.
    const uint32_t taskVersion = server->GetServerTaskVersion(agentId);
    if (taskVersion != static_cast<uint32_t>(config.GetTasksVersion())) {
        std::vector<Task> tasks;
        server->GetAllServerTasks(agentId, tasks);
        m_agent.GetTaskScheduler().SetTasks(tasks);
        // Recorded only once the scheduler has the tasks, so that a failed
        // hand-over is tried again at the next synchronisation.
        config.SetTasksVersion(static_cast<int32_t>(taskVersion));
        config.saveToFile();
    }

    // Plug-ins of the older interfaces do not report changes themselves.
    if (m_agent.GetOldestPluginInterfaceVersion() < PLUGIN_VERSION_WHOLE_REPORTS) {
        server->NotifyVersionInfo(agentId, *container);
        server->NotifyStatus(agentId, *container);
    }

    // The pending operations, in the server's order. The round ends on the
    // empty answer whatever id it carries (the server gives the empty answer
    // no meaningful id), after an operation of id 0, after the agent's own
    // configuration, and when the service is to end: what is not fetched
    // stays on the server for the next round.
    for (;;) {
        if (!m_agent.CheckRun()) {
            KVLOG(KvLogInfo, L"The agent stops: the remaining pending operations are fetched at its next start.");
            break;
        }
        PendingOpRecord record;
        server->GetNextPendingOp(agentId, record);
        if (record.type == ePendingOpNone) {
            KVLOG(KvLogInfo, AgentMessage(MSG_NO_PENDING_OPERATIONS));
            break;
        }
        // Removed before it runs, so that an operation that fails (or makes
        // the agent restart) is not handed out again and again.
        server->RemovePendingOp(agentId, record.pendingOpID);
        // The agent's own configuration may restart it: the rest waits for
        // the next round.
        const bool endsRound =
            record.type == ePendingOpConfig && record.productid == static_cast<uint32_t>(BUILTIN_PRODUCT_ID);
        try {
            OperationContext context;
            PendingOpInfo op;
            ConvertPendingOpToWire(context.get(), record, op);
            Execute(op);
        } catch (const Exception& e) {
            KVLOG(KvLogError, e.text());
            server->NotifyError(agentId, static_cast<int32_t>(record.productid), PENDING_OP_ERROR_LEVEL, e.text());
        } catch (const std::exception& e) {
            const std::wstring text = Utf8ToWide(e.what());
            KVLOG(KvLogError, text);
            server->NotifyError(agentId, static_cast<int32_t>(record.productid), PENDING_OP_ERROR_LEVEL, text);
        }
        if (endsRound || record.pendingOpID == 0) break;
    }
    KVLOG(KvLogInfo, synchronizing << AgentMessage(MSG_DONE));
}

void PullModeSync::Execute(const PendingOpInfo& op) {
    const uint32_t productId = op.productid;
    switch (op.type) {
    case ePendingOpConfig:
        Run(MSG_SET_PRODUCT_CONFIG, [&] { m_handlers.setProductConfiguration(productId, op.configData); });
        return;
    case ePendingOpCommand:
        Run(MSG_COMMAND_PRODUCT, [&] { m_handlers.runProductCommand(productId, op.commandData); });
        return;
    case ePendingOpInstall:
        Run(MSG_INSTALL_PRODUCT, [&] {
            m_handlers.installProductFromServer(productId, &op.setupData, &op.configData);
            WaitForPluginState(static_cast<int32_t>(productId), true);
        });
        return;
    case ePendingOpUninstall:
        Run(MSG_UNINSTALL_PRODUCT, [&] {
            m_handlers.uninstallProductLocally(productId, &op.setupData);
            if (productId != static_cast<uint32_t>(BUILTIN_PRODUCT_ID))
                WaitForPluginState(static_cast<int32_t>(productId), false);
        });
        return;
    case ePendingOpUpdate:
        Run(MSG_UPDATE_PRODUCT, [&] { m_handlers.updateProductFromSource(productId, op.updateUrl); });
        return;
    case ePendingOpCopyFiles: Run(MSG_INSTALL_FILE, [&] { CopyFiles(op); }); return;
    default:
        KVLOG(KvLogDebug, L"Pending operation " << op.pendingOpID << L" of type " << static_cast<int>(op.type)
                                                << L" needs nothing of the agent.");
        return;
    }
}

void PullModeSync::CopyFiles(const PendingOpInfo& op) {
    ServerProxy* server = m_agent.GetServerProxy();
    PluginContainer* container = m_agent.GetPluginContainer();
    if (!server || !container) throw Exception(L"The agent's parts for the synchronization are not set up.", -1);
    const int32_t productId = static_cast<int32_t>(op.productid);
    // Every file goes into the folder that the first one names; the place is
    // confined to the product's directory.
    const std::wstring subdirectory = op.fileList.empty() ? std::wstring() : DirectoryPart(Utf8ToWide(op.fileList[0]));
    for (const std::string& entry : op.fileList) {
        const std::wstring name = Utf8ToWide(entry);
        const CPathString local = resolveProductFilePath(*container, productId, subdirectory, NamePart(name));
        server->DownloadFile(name, local);
        CriticalSectionLock hold(*container);
        container->GetPluginByProductId(productId)->installFiles(entry);
    }
    if (op.fileName.empty()) return;

    const CPathString program =
        resolveProductFilePath(*container, productId, subdirectory, NamePart(Utf8ToWide(op.fileName)));
    KVLOG(KvLogInfo, program);
    StartCheckedProgram(m_agent, program, Utf8ToWide(op.fileParams));
}

void PullModeSync::WaitForPluginState(int32_t productId, bool wanted) {
    const std::wstring waiting = AgentMessage(MSG_WAITING_FOR_PLUGIN);
    KVLOG(KvLogInfo, waiting);
    PluginContainer* container = m_agent.GetPluginContainer();
    if (!container) throw Exception(L"The agent's plug-ins are not loaded yet.", -1);
    for (int step = 0;; ++step) {
        if (container->HasProduct(productId) == wanted) break;
        if (!m_agent.CheckRun()) return;
        if (step == PLUGIN_STATE_WAIT_STEPS) throw Exception(AgentMessage(MSG_PLUGIN_STATE_NOT_REACHED), -1);
        std::this_thread::sleep_for(m_step);
    }
    KVLOG(KvLogInfo, waiting << AgentMessage(MSG_DONE));
}
