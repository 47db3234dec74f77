#pragma once
// The world a computer job runs in, made for each test: the server's
// message table, a registry file and data directory of its own, the server
// configuration, a node tree with its node logs, one console's reply queue
// that every broadcast reaches, and makers of pending operations that record
// what the jobs left behind. Jobs run by calling Run() directly.

#include "jobs/CServerJobBase.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAsyncReplyQueueSource.h"
#include "nodes/IComputerJobs.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include "nodes/tests/NodeTestSupport.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jobtest {

namespace fs = std::filesystem;
using nodetest::ReadFile;
using nodetest::TempDir;
using nodetest::UseServerMessages;
using nodetest::WriteFile;

// One console session's queue.
class QueueSource : public IAsyncReplyQueueSource {
public:
    QueueSource() : queue(std::make_shared<CAsyncReplyQueue>(200u)) {}
    void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) override {
        queues.clear();
        queues.push_back(queue);
    }
    std::shared_ptr<CAsyncReplyQueue> queue;
};

// A posted item as a console reads it.
struct Posted {
    ConsoleNodeRecord record;
    CConfigTree item;
    std::wstring Key(const std::wstring& name) const {
        const CConfigTree* child = item.GetChild(name);
        return child ? child->GetString() : L"<none>";
    }
};

// A pending operation that only names its kind.
class RecordedOperation : public CPendingOperation {
public:
    RecordedOperation(uint32_t productId, std::wstring kind) : CPendingOperation(productId), m_kind(std::move(kind)) {}
    void Execute() override {}
    std::wstring GetKindName() const override { return m_kind; }
    std::wstring GetKindText() const override { return m_kind; }
    bool IsSameAs(const CPendingOperation& other) const override {
        return CPendingOperation::IsSameAs(other) && other.GetKindName() == m_kind;
    }

private:
    std::wstring m_kind;
};

// Makers of pending operations in place of the pending-operation kinds;
// nothing is queued through them.
class RecordingMakers : public IComputerJobs {
public:
    bool QueueComputerInfoJob(CJobExecutor*, uint32_t, uint32_t, uint32_t, const std::wstring&, bool,
                              const std::wstring&, const std::wstring&) override {
        return false;
    }
    bool QueueComputerConfigJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t, const CConfigTree&,
                                uint32_t, uint32_t) override {
        return false;
    }
    bool QueueComputerTaskJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, const CConfigTree&, uint32_t,
                              const ServerTaskData&) override {
        return false;
    }
    bool QueueComputerSetupJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t, uint32_t,
                               const CConfigTree&, bool, bool, const std::wstring&, const std::wstring&, bool,
                               const SetupFileParameters*) override {
        return false;
    }
    std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t productId) override {
        return Make(productId, L"Config");
    }
    std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t, uint32_t productId, bool install,
                                                            const SetupFileParameters*, bool modify) override {
        return Make(productId, modify ? L"Setup:modify" : install ? L"Setup:install" : L"Setup:remove");
    }
    std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree&) override {
        return Make(productId, L"Command");
    }
    std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t productId) override {
        return Make(productId, L"UpdateCommand");
    }
    std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() override {
        return Make(0xFFFFFFFF, L"SyncServerTasks");
    }

    std::vector<std::wstring> Made() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_made;
    }
    // Null from every maker, as while no kind is registered.
    bool refuse = false;

private:
    std::unique_ptr<CPendingOperation> Make(uint32_t productId, const std::wstring& kind) {
        if (refuse) return nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        m_made.push_back(kind);
        return std::make_unique<RecordedOperation>(productId, kind);
    }

    std::mutex m_lock;
    std::vector<std::wstring> m_made;
};

constexpr uint32_t kAgent = 3;
constexpr uint32_t kProduct = 120;
// Resolves, answers an ICMP echo, and runs no agent on the agent port.
constexpr const wchar_t* kReachableName = L"127.0.0.1";
// Never resolves.
constexpr const wchar_t* kUnreachableName = L"no-such-computer.invalid";

class ServerJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseServerMessages();
        // Another test of the program may have left other tables in place.
        SetMessageLocalizer(&GetLocalizer());
        SetExceptionLocalizer(&GetLocalizer());
        const std::string registry = (temp.path() / "registry.ini").string();
        setenv("ORLANI_REGISTRY", registry.c_str(), 1);
        fs::create_directories(temp.path() / "logs");
        config = std::make_unique<CServerServiceConfig>(temp.wfile("vek.conf"));
        // Nothing listens there: the agent is asked and does not answer.
        config->manual_set(L"server.communication", L"agentport", L"1");
        SetServerConfig(config.get());
        container = std::make_unique<CNodeContainer>(5);
        container->SetLogDirectory(temp.wfile("logs"));
        SetAsyncReplyQueueSource(&queues);
        SetComputerJobs(&makers);
        ComputerJobTimings timings;
        timings.updateDelayMs = 0;
        timings.installWaitMs = 3000;
        timings.removalWaitMs = 3000;
        timings.pollMs = 10;
        SetComputerJobTimings(timings);
    }
    void TearDown() override {
        SetComputerJobTimings(ComputerJobTimings());
        SetComputerJobs(nullptr);
        SetAsyncReplyQueueSource(nullptr);
        container.reset();
        SetServerConfig(nullptr);
    }

    // A computer below the root with the software recorded and the state
    // stored.
    uint32_t Computer(const std::wstring& name, int32_t state, const std::vector<uint32_t>& software) {
        const uint32_t id = container->AddComputerNode(0, L"PC-" + std::to_wstring(++m_computers), name,
                                                       CNodeContainer::kNoNode, L"", false);
        EXPECT_NE(id, CNodeContainer::kNoNode);
        {
            CriticalSectionLock tree(container->GetTreeLock());
            container->FindNode(id)->InitLogFile(temp.wfile("logs"));
        }
        for (uint32_t softwareId : software) container->SetNodeSoftwareID(id, softwareId, false);
        container->SetComputerStatus(id, state, false, nullptr);
        Posts();  // the set-up is nobody's concern
        return id;
    }

    int32_t StateOf(uint32_t id) {
        CConfigTree detail;
        return container->GetNodeStatus(id, detail);
    }

    // Every item posted since the last call.
    std::vector<Posted> Posts() {
        std::vector<Posted> out;
        while (std::unique_ptr<CNodeInfoTree> tree = queues.queue->TakeNext()) {
            for (bool more = tree->First(); more; more = tree->Next()) {
                Posted posted;
                tree->FillNodeInfo(posted.record);
                posted.item.CopyFrom(*tree->GetCurrentItem());
                out.push_back(std::move(posted));
            }
        }
        return out;
    }
    // The items of one change code among them.
    static std::vector<Posted> OfCode(const std::vector<Posted>& posts, int32_t code) {
        std::vector<Posted> out;
        for (const Posted& posted : posts)
            if (posted.record.dataType == code) out.push_back(posted);
        return out;
    }

    std::string NodeLog(uint32_t id) {
        std::wstring name;
        if (!container->GetNodeLogFileName(id, name) || name.empty()) return std::string();
        const fs::path path = temp.path() / "logs" / WideToUtf8(name);
        return fs::exists(path) ? ReadFile(path) : std::string();
    }

    std::vector<NodeErrorStateInfo> Errors(uint32_t id, uint32_t productId) {
        std::vector<NodeErrorStateInfo> errors;
        container->GetNodeErrorStateInfo(id, productId, errors);
        return errors;
    }

    TempDir temp;
    std::unique_ptr<CServerServiceConfig> config;
    std::unique_ptr<CNodeContainer> container;
    QueueSource queues;
    RecordingMakers makers;

private:
    int m_computers = 0;
};

}  // namespace jobtest
