#pragma once
// Recording doubles of what the node tree calls outside itself (the console
// sessions' reply queues, the jobs, the agents, the repository, the update
// mirror, the scheduler's tasks, the session of a node manager), and a
// fixture that registers them around each test with the server's message
// table, a temporary data directory and a registry file of its own.

#include "nodes/AsyncReplies.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IAgentConnection.h"
#include "nodes/IComputerJobs.h"
#include "nodes/INodeSessionData.h"
#include "nodes/IProductStateNotifier.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "nodes/IUpdateMirrorSettings.h"

#include "NodeTestSupport.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The scheduler's task list as the tests know it: the ids of the nodes whose
// tasks were collected, in order.
class ServerTaskList {
public:
    std::vector<uint32_t> nodes;
};

namespace nodetest {

// ---- Reply queues ------------------------------------------------------------

// One console session's queue that every broadcast reaches.
class RecordingQueueSource : public IAsyncReplyQueueSource {
public:
    RecordingQueueSource() : queue(std::make_shared<CAsyncReplyQueue>(50u)) {}
    void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) override {
        queues.clear();
        queues.push_back(queue);
    }
    std::shared_ptr<CAsyncReplyQueue> queue;
};

// A posted item as the console reads it, with the item's own keys.
struct Posted {
    ConsoleNodeRecord record;
    CConfigTree item;
};

// Takes every tree out of the queue, one entry per item.
inline std::vector<Posted> Drain(CAsyncReplyQueue& queue) {
    std::vector<Posted> out;
    while (std::unique_ptr<CNodeInfoTree> tree = queue.TakeNext()) {
        for (bool more = tree->First(); more; more = tree->Next()) {
            Posted posted;
            tree->FillNodeInfo(posted.record);
            posted.item.CopyFrom(*tree->GetCurrentItem());
            out.push_back(std::move(posted));
        }
    }
    return out;
}

inline std::wstring KeyOf(const Posted& posted, const std::wstring& key) {
    const CConfigTree* child = posted.item.GetChild(key);
    return child ? child->GetString() : L"<none>";
}

// ---- Jobs and pending operations --------------------------------------------

// A pending operation of the tests: remembers that it ran.
class TestOperation : public CPendingOperation {
public:
    TestOperation(uint32_t productId, std::wstring what, int* executions = nullptr)
        : CPendingOperation(productId), m_what(std::move(what)), m_executions(executions) {}
    void Execute() override {
        if (m_executions) ++*m_executions;
    }
    std::wstring GetKindName() const override { return L"Test"; }
    std::wstring GetKindText() const override { return m_what; }
    std::wstring GetDetailsText() const override { return m_what; }
    bool IsSameAs(const CPendingOperation& other) const override {
        return CPendingOperation::IsSameAs(other) && other.GetKindText() == m_what;
    }

private:
    std::wstring m_what;
    int* m_executions;
};

struct JobCall {
    std::wstring kind;  // "info", "config", "setup"
    CJobExecutor* executor = nullptr;
    uint32_t context = 0;
    uint32_t nodeId = 0;
    std::wstring netName;
    uint32_t mode = 0;       // info mode, config kind
    uint32_t productId = 0;  // product (config, setup)
    uint32_t softwareId = 0;
    uint32_t value = 0;
    bool flag = false;  // info: direct; setup: remove
    bool modify = false;
    bool right = false;
    bool withFile = false;
    CConfigTree data;
};

class RecordingJobs : public IComputerJobs {
public:
    bool QueueComputerInfoJob(CJobExecutor* executor, uint32_t context, uint32_t mode, uint32_t nodeId,
                              const std::wstring& netName, bool direct, const std::wstring&,
                              const std::wstring&) override {
        JobCall call = Call(L"info", executor, context, nodeId, netName);
        call.mode = mode;
        call.flag = direct;
        return Record(call);
    }
    bool QueueComputerConfigJob(CJobExecutor* executor, uint32_t context, uint32_t nodeId, const std::wstring& netName,
                                uint32_t kind, const CConfigTree& data, uint32_t productId, uint32_t value) override {
        JobCall call = Call(L"config", executor, context, nodeId, netName);
        call.mode = kind;
        call.productId = productId;
        call.value = value;
        call.data.CopyFrom(data);
        return Record(call);
    }
    bool QueueComputerTaskJob(CJobExecutor* executor, uint32_t context, uint32_t nodeId, const std::wstring& netName,
                              const CConfigTree& command, uint32_t productId, const ServerTaskData&) override {
        JobCall call = Call(L"config", executor, context, nodeId, netName);
        call.mode = IComputerJobs::kConfigKindServerTask;
        call.productId = productId;
        call.data.CopyFrom(command);
        return Record(call);
    }
    bool QueueComputerSetupJob(CJobExecutor* executor, uint32_t context, uint32_t nodeId, const std::wstring& netName,
                               uint32_t productId, uint32_t softwareId, const CConfigTree& setup, bool remove,
                               bool modify, const std::wstring&, const std::wstring&, bool right,
                               const SetupFileParameters* file) override {
        JobCall call = Call(L"setup", executor, context, nodeId, netName);
        call.productId = productId;
        call.softwareId = softwareId;
        call.flag = remove;
        call.modify = modify;
        call.right = right;
        call.withFile = file != nullptr;
        call.data.CopyFrom(setup);
        return Record(call);
    }
    std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t productId) override {
        return std::make_unique<TestOperation>(productId, L"config", &executions);
    }
    std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t softwareId, uint32_t productId, bool install,
                                                            const SetupFileParameters* file, bool) override {
        std::wstring what = install ? L"install " : L"remove ";
        what += Num2Str(softwareId) + L"/" + Num2Str(productId) + (file ? L" " + file->fileName : L"");
        return std::make_unique<TestOperation>(productId, what, &executions);
    }
    std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree&) override {
        return std::make_unique<TestOperation>(productId, L"command", &executions);
    }
    std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t) override { return nullptr; }
    std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() override { return nullptr; }

    std::vector<JobCall> Calls(const std::wstring& kind) {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<JobCall> out;
        for (const JobCall& call : calls)
            if (call.kind == kind) out.push_back(call);
        return out;
    }

    std::mutex mutex;
    std::vector<JobCall> calls;
    bool accept = true;
    int executions = 0;

private:
    // A call with the parts that every kind of job has.
    static JobCall Call(const wchar_t* kind, CJobExecutor* executor, uint32_t context, uint32_t nodeId,
                        const std::wstring& netName) {
        JobCall call;
        call.kind = kind;
        call.executor = executor;
        call.context = context;
        call.nodeId = nodeId;
        call.netName = netName;
        return call;
    }
    bool Record(const JobCall& call) {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back(call);
        return accept;
    }
};

// ---- Agents ------------------------------------------------------------------

struct AgentScript {
    std::vector<bool> aliveAnswers;  // answers of IsAlive, in turn; then false
    bool fetchWorks = true;
    std::vector<NodeVersionInfo> products;
    std::vector<NodeProductStatus> productStates;
    std::vector<NodeModuleStatus> moduleStates;
    bool answersQueries = true;
};

class RecordingAgents : public IAgentConnectionFactory {
public:
    class Connection : public IAgentConnection {
    public:
        Connection(RecordingAgents& owner, AgentScript& script) : m_owner(owner), m_script(script) {}
        bool IsAlive(uint32_t nodeId) override {
            m_owner.Note(L"alive " + Num2Str(nodeId));
            if (m_answer >= m_script.aliveAnswers.size()) return false;
            return m_script.aliveAnswers[m_answer++];
        }
        bool GetFile(const std::wstring& remote, const std::wstring& local) override {
            m_owner.Note(L"file " + remote + L" -> " + local);
            return m_script.fetchWorks;
        }
        bool GetProductVersions(std::vector<NodeVersionInfo>& products, std::vector<NodeVersionInfo>&) override {
            m_owner.Note(L"versions");
            products = m_script.products;
            return m_script.answersQueries;
        }
        bool QueryProductStatus(std::vector<NodeProductStatus>& products,
                                std::vector<NodeModuleStatus>& modules) override {
            m_owner.Note(L"status");
            products = m_script.productStates;
            modules = m_script.moduleStates;
            return m_script.answersQueries;
        }

    private:
        RecordingAgents& m_owner;
        AgentScript& m_script;
        size_t m_answer = 0;
    };

    std::unique_ptr<IAgentConnection> Open(const std::wstring& netName, int32_t port,
                                           const std::wstring& uuid) override {
        Note(L"open " + netName + L":" + Num2Str(port) + L" " + uuid);
        // The node tree must not hold its lock while it talks to an agent.
        if (container) heldTreeLockWhileOpening |= !TreeLockIsFree();
        return std::make_unique<Connection>(*this, script);
    }

    void Note(const std::wstring& what) {
        std::lock_guard<std::mutex> hold(mutex);
        log.push_back(what);
    }

    bool TreeLockIsFree();

    std::mutex mutex;
    std::vector<std::wstring> log;
    AgentScript script;
    CNodeContainer* container = nullptr;
    bool heldTreeLockWhileOpening = false;
};

// ---- Repository, mirror, tasks, mail -----------------------------------------

class RecordingRepository : public ISoftwareRepositoryQueries {
public:
    bool IsOsSupported(uint32_t softwareId, uint32_t osVersion) override {
        return osVersion == 0 || !unsupported.count({softwareId, osVersion});
    }
    bool HasSoftware(uint32_t softwareId) override { return packages.count(softwareId) > 0; }
    bool GetWithInstaller(uint32_t softwareId) override { return withInstaller.count(softwareId) > 0; }
    void GetModifiableSoftware(uint32_t osVersion, std::vector<uint32_t>& ids) override {
        auto it = modifiable.find(osVersion);
        if (it != modifiable.end()) ids.insert(ids.end(), it->second.begin(), it->second.end());
    }

    std::set<uint32_t> packages;
    std::set<uint32_t> withInstaller;
    std::set<std::pair<uint32_t, uint32_t>> unsupported;
    std::map<uint32_t, std::vector<uint32_t>> modifiable;
};

class RecordingMirror : public IUpdateMirrorSettings {
public:
    void GetAutomaticUpdateMode(std::vector<std::wstring>& names) override { names = servers; }
    bool IsTestMode(const std::wstring& name) override { return testMode.count(name) > 0; }
    bool GetHttpServerPort(const std::wstring&, uint16_t&) override { return false; }
    std::vector<std::wstring> servers;
    std::set<std::wstring> testMode;
};

class RecordingTasks : public IServerTaskSource {
public:
    void GetNodeTasks(uint32_t nodeId, ServerTaskList& out) override { out.nodes.push_back(nodeId); }
};

class RecordingNotifier : public IProductStateNotifier {
public:
    void OnProductStateChanged(uint32_t nodeId, uint32_t productId, bool entered) override {
        changes.push_back(Num2Str(nodeId) + L"/" + Num2Str(productId) + (entered ? L" entered" : L" left"));
    }
    std::vector<std::wstring> changes;
};

// ---- A session of a node manager ---------------------------------------------

class RecordingSession : public INodeSessionData {
public:
    explicit RecordingSession(std::wstring directory) : m_directory(std::move(directory)) {}

    CJobExecutor* GetComputerInfoJobExecutor() override { return Executor(1); }
    CJobExecutor* GetComputerConfigJobExecutor() override { return Executor(2); }
    CJobExecutor* GetComputerSetupJobExecutor() override { return Executor(3); }
    uint32_t GetJobContext() override { return 77; }
    std::wstring GetLogsPath() override { return m_directory + L"/logs"; }
    std::wstring GetTempPath() override { return m_directory + L"/Temp"; }
    uint32_t GetUserId() override { return userId; }
    std::wstring GetNodeLogFileName(uint32_t nodeId) override {
        auto it = logFiles.find(nodeId);
        return it == logFiles.end() ? std::wstring() : it->second;
    }
    bool GetNodeLogFilePath(uint32_t nodeId, const std::wstring& name, std::wstring& path) override {
        path = Num2Str(nodeId) + L"/" + name;
        return true;
    }
    bool GetLogFilesList(uint32_t, std::vector<CLogFileRecord>& files) override {
        files.push_back(CLogFileRecord());
        return true;
    }
    bool FindBrowseEntry(uint32_t entryId, NetworkBrowseEntry& entry) override {
        auto it = entries.find(entryId);
        if (it == entries.end()) return false;
        entry = it->second;
        return true;
    }
    bool GetChildBrowseEntries(uint32_t entryId, std::vector<NetworkBrowseEntry>& children) override {
        auto it = childrenOf.find(entryId);
        if (it == childrenOf.end()) return false;
        for (uint32_t child : it->second) children.push_back(entries[child]);
        return true;
    }

    // The executors are told apart by their address only.
    static CJobExecutor* Executor(uintptr_t n) { return reinterpret_cast<CJobExecutor*>(n * 16); }

    uint32_t userId = 0;
    std::map<uint32_t, std::wstring> logFiles;
    std::map<uint32_t, NetworkBrowseEntry> entries;
    std::map<uint32_t, std::vector<uint32_t>> childrenOf;

private:
    std::wstring m_directory;
};

// ---- Fixture -----------------------------------------------------------------

class NodeTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseServerMessages();
        const std::string registry = (temp.path() / "registry.ini").string();
        setenv("ORLANI_REGISTRY", registry.c_str(), 1);
        fs::create_directories(temp.path() / "logs");
        logs = temp.wfile("logs");
        container = std::make_unique<CNodeContainer>(5);
        container->SetLogDirectory(logs);
        agents.container = container.get();
        SetAsyncReplyQueueSource(&queues);
        SetComputerJobs(&jobs);
        SetAgentConnectionFactory(&agents);
        SetSoftwareRepositoryQueries(&repository);
        SetUpdateMirrorSettings(&mirror);
        SetServerTaskSource(&tasks);
        container->SetProductStateNotifier(&notifier);
    }
    void TearDown() override {
        SetVirtualGroupsHandler(nullptr);
        handler.reset();
        SetAsyncReplyQueueSource(nullptr);
        SetComputerJobs(nullptr);
        SetAgentConnectionFactory(nullptr);
        SetSoftwareRepositoryQueries(nullptr);
        SetUpdateMirrorSettings(nullptr);
        SetServerTaskSource(nullptr);
        container.reset();
    }

    // Ends the child process of a death test: the fixture is not torn down
    // there, so its temporary directory goes first.
    [[noreturn]] void LeaveChild(bool ok) {
        container.reset();
        std::error_code ignored;
        fs::remove_all(temp.path(), ignored);
        std::exit(ok ? 0 : 1);
    }

    // The notifications posted since the last call.
    std::vector<Posted> Notices() { return Drain(*queues.queue); }

    uint32_t Group(uint32_t parent, const std::wstring& name) {
        return container->InsertGroupNode(parent, name, CNodeContainer::kNoNode, L"");
    }
    uint32_t Computer(uint32_t parent, const std::wstring& name, int32_t state = -2) {
        const uint32_t id = container->AddComputerNode(parent, name, name, CNodeContainer::kNoNode, L"", false);
        if (state != -2) container->SetComputerStatus(id, state, false, nullptr);
        return id;
    }
    CComputerNode& ComputerNode(uint32_t id) { return static_cast<CComputerNode&>(*container->FindNode(id)); }

    // A virtual-groups handler over the container, registered as the server's.
    CVirtualGroupsHandler& Handler() {
        if (!handler) {
            handler = std::make_unique<CVirtualGroupsHandler>(*container, temp.wfile("VirtualGroups.ini"));
            SetVirtualGroupsHandler(handler.get());
        }
        return *handler;
    }

    TempDir temp;
    std::wstring logs;
    RecordingQueueSource queues;
    RecordingJobs jobs;
    RecordingAgents agents;
    RecordingRepository repository;
    RecordingMirror mirror;
    RecordingTasks tasks;
    RecordingNotifier notifier;
    std::unique_ptr<CNodeContainer> container;
    std::unique_ptr<CVirtualGroupsHandler> handler;
};

inline bool RecordingAgents::TreeLockIsFree() {
    // Another thread tries the lock: it can take it only when nobody holds it.
    bool free = false;
    std::thread probe([&] {
        CriticalSectionLock attempt(container->GetTreeLock(), 0);
        free = attempt.Locked();
    });
    probe.join();
    return free;
}

// The message id of a localized exception thrown by the call, or -1 when
// none was thrown.
template <typename Call>
long ThrownMessage(Call&& call) {
    try {
        call();
    } catch (const CKvLocalizedException& e) {
        return MessageIdOf(e);
    }
    return -1;
}

}  // namespace nodetest
