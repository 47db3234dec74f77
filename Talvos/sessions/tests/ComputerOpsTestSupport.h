#pragma once
// Helpers of the tests of the console operations on computers, pending
// operations, log files, the software repository and the mirror settings: a
// server in the test process with a logged-in administrator, users with
// chosen rights, and recording stand-ins for the parts of the server that
// the node tree hands work to (jobs, agents, repository, server tasks).

#include "ConsoleOpsTestSupport.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ServerTaskRecords.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/IAgentConnection.h"
#include "nodes/IComputerJobs.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"
#include "service/CXmlStorage.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace computerops {

// ---- replies and files ------------------------------------------------------

using consoletest::AllNodeRights;
using consoletest::AllNodeRightsBut;
using consoletest::DimeOptionText;
using consoletest::FaultMessage;
using consoletest::MessageIdOfFault;
using consoletest::Text;
using shelltest::ReadFile;
using shelltest::WriteFile;

inline std::string BytesOf(const xsd__base64Binary& data) {
    if (!data.__ptr || data.__size <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(data.__ptr), static_cast<size_t>(data.__size));
}

// ---- stand-ins ---------------------------------------------------------------

// A pending operation of the tests under one of the stored kind names.
class TestOperation : public CPendingOperation {
public:
    TestOperation(uint32_t productId, std::wstring kind) : CPendingOperation(productId), m_kind(std::move(kind)) {}
    void Execute() override {}
    std::wstring GetKindName() const override { return m_kind; }
    std::wstring GetKindText() const override { return m_kind; }
    bool IsSameAs(const CPendingOperation&) const override { return false; }

private:
    std::wstring m_kind;
};

struct JobCall {
    std::wstring kind;  // "info", "config", "setup"
    uint32_t nodeId = 0;
    std::wstring netName;
    uint32_t mode = 0;  // info: the job's kind; config: the configuration kind
    uint32_t productId = 0;
    uint32_t softwareId = 0;
    bool flag = false;  // info: full probe; setup: removal
    std::wstring text1;
    std::wstring text2;
    bool withFile = false;
    std::wstring fileName;
    CConfigTree data;
};

class RecordingJobs : public IComputerJobs {
public:
    bool QueueComputerInfoJob(CJobExecutor*, uint32_t, uint32_t mode, uint32_t nodeId, const std::wstring& netName,
                              bool direct, const std::wstring& text1, const std::wstring& text2) override {
        JobCall call;
        call.kind = L"info";
        call.mode = mode;
        call.nodeId = nodeId;
        call.netName = netName;
        call.flag = direct;
        call.text1 = text1;
        call.text2 = text2;
        return Record(call);
    }
    bool QueueComputerTaskJob(CJobExecutor*, uint32_t, uint32_t nodeId, const std::wstring& netName,
                              const CConfigTree& command, uint32_t productId, const ServerTaskData&) override {
        JobCall call;
        call.kind = L"config";
        call.nodeId = nodeId;
        call.netName = netName;
        call.mode = IComputerJobs::kConfigKindServerTask;
        call.productId = productId;
        call.data.CopyFrom(command);
        return Record(call);
    }
    bool QueueComputerConfigJob(CJobExecutor*, uint32_t, uint32_t nodeId, const std::wstring& netName, uint32_t kind,
                                const CConfigTree& data, uint32_t productId, uint32_t) override {
        JobCall call;
        call.kind = L"config";
        call.nodeId = nodeId;
        call.netName = netName;
        call.mode = kind;
        call.productId = productId;
        call.data.CopyFrom(data);
        return Record(call);
    }
    bool QueueComputerSetupJob(CJobExecutor*, uint32_t, uint32_t nodeId, const std::wstring& netName,
                               uint32_t productId, uint32_t softwareId, const CConfigTree& setup, bool remove, bool,
                               const std::wstring& text1, const std::wstring& text2, bool,
                               const SetupFileParameters* file) override {
        JobCall call;
        call.kind = L"setup";
        call.nodeId = nodeId;
        call.netName = netName;
        call.productId = productId;
        call.softwareId = softwareId;
        call.flag = remove;
        call.text1 = text1;
        call.text2 = text2;
        call.withFile = file != nullptr;
        if (file) call.fileName = file->fileName;
        call.data.CopyFrom(setup);
        return Record(call);
    }
    std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t productId) override {
        return std::make_unique<TestOperation>(productId, L"Config");
    }
    std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t, uint32_t productId, bool,
                                                            const SetupFileParameters*, bool) override {
        return std::make_unique<TestOperation>(productId, L"Setup");
    }
    std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree&) override {
        return std::make_unique<TestOperation>(productId, L"Command");
    }
    std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t productId) override {
        return std::make_unique<TestOperation>(productId, L"UpdateCommand");
    }
    std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() override { return nullptr; }

    std::vector<JobCall> Calls(const std::wstring& kind) {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<JobCall> out;
        for (const JobCall& call : m_calls)
            if (call.kind == kind) out.push_back(call);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.clear();
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls.size();
    }
    // The executor refuses every job for that computer.
    void RefuseJobsFor(uint32_t nodeId) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_refused.insert(nodeId);
    }

private:
    bool Record(const JobCall& call) {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_refused.count(call.nodeId)) return false;
        m_calls.push_back(call);
        return true;
    }

    std::mutex m_mutex;
    std::vector<JobCall> m_calls;
    std::set<uint32_t> m_refused;
};

// The repository as the node tree asks it: the packages of the set exist,
// none comes with an installer, every operating system is supported.
class FakeRepository : public ISoftwareRepositoryQueries {
public:
    explicit FakeRepository(std::set<uint32_t> packages) : m_packages(std::move(packages)) {}
    bool IsOsSupported(uint32_t, uint32_t) override { return true; }
    bool HasSoftware(uint32_t softwareId) override { return m_packages.count(softwareId) != 0; }
    bool GetWithInstaller(uint32_t) override { return false; }
    void GetModifiableSoftware(uint32_t, std::vector<uint32_t>& ids) override {
        ids.insert(ids.end(), m_packages.begin(), m_packages.end());
    }

private:
    std::set<uint32_t> m_packages;
};

// Agents that answer and deliver the files of their table.
class FakeAgents : public IAgentConnectionFactory {
public:
    class Connection : public IAgentConnection {
    public:
        explicit Connection(FakeAgents& agents) : m_agents(agents) {}
        bool IsAlive(uint32_t) override { return m_agents.alive; }
        bool GetFile(const std::wstring& remoteName, const std::wstring& localPath) override {
            std::lock_guard<std::mutex> hold(m_agents.mutex);
            m_agents.requested.push_back(remoteName);
            const auto found = m_agents.files.find(remoteName);
            if (found == m_agents.files.end()) return false;
            WriteFile(WideToUtf8(localPath), found->second);
            return true;
        }
        bool GetProductVersions(std::vector<NodeVersionInfo>&, std::vector<NodeVersionInfo>&) override { return false; }
        bool QueryProductStatus(std::vector<NodeProductStatus>&, std::vector<NodeModuleStatus>&) override {
            return false;
        }
        bool GetLogFilesList(std::vector<CLogFileRecord>& files) override {
            std::lock_guard<std::mutex> hold(m_agents.mutex);
            if (!m_agents.alive) return false;
            files.insert(files.end(), m_agents.logFiles.begin(), m_agents.logFiles.end());
            return true;
        }

    private:
        FakeAgents& m_agents;
    };

    std::unique_ptr<IAgentConnection> Open(const std::wstring&, int32_t, const std::wstring&) override {
        return std::make_unique<Connection>(*this);
    }

    bool alive = true;
    std::mutex mutex;
    std::map<std::wstring, std::string> files;
    std::vector<CLogFileRecord> logFiles;
    std::vector<std::wstring> requested;
};

// The scheduler's task table: the tasks registered per node.
class FakeTasks : public IServerTaskSource {
public:
    void GetNodeTasks(uint32_t nodeId, ServerTaskList& out) override {
        const auto found = tasks.find(nodeId);
        if (found != tasks.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
    std::map<uint32_t, ServerTaskList> tasks;
};

// ---- the fixture -------------------------------------------------------------

class ComputerOpsTest : public consoletest::AdminConsoleTest {
protected:
    // Products with packages in the stand-in repository.
    static constexpr uint32_t kProduct = 120;
    static constexpr uint32_t kAgent = 3;

    void SetUp() override {
        SetAgentConnectionFactory(&agents);
        AdminConsoleTest::SetUp();
        // In place of the computer jobs that the server's start registered.
        SetComputerJobs(&jobs);
        // In place of the started server's own task table.
        SetServerTaskSource(&tasks);
        // In place of the repository that the server's start published.
        SetSoftwareRepositoryQueries(&repository);
    }
    void TearDown() override {
        AdminConsoleTest::TearDown();
        SetServerTaskSource(nullptr);
        SetAgentConnectionFactory(nullptr);
        SetSoftwareRepositoryQueries(nullptr);
        SetComputerJobs(nullptr);
    }

    // Nodes made in the tree directly (no job is queued for them).
    uint32_t Group(uint32_t parentId, const std::wstring& name) {
        const uint32_t id = Container().InsertGroupNode(parentId, name, CNodeContainer::kNoNode, L"");
        EXPECT_NE(id, CNodeContainer::kNoNode);
        return id;
    }
    uint32_t Computer(uint32_t parentId, const std::wstring& name, bool usePull = false,
                      const std::vector<uint32_t>& software = {kAgent, kProduct}) {
        const uint32_t id = Container().AddComputerNode(parentId, name, name, CNodeContainer::kNoNode, L"", false);
        EXPECT_NE(id, CNodeContainer::kNoNode);
        Container().SetUsePull(id, usePull);
        for (uint32_t softwareId : software) Container().SetNodeSoftwareID(id, softwareId, false);
        return id;
    }

    // Command data as the console sends it: one command of configuration
    // sections in XML.
    static std::string CommandXml(const std::wstring& command, const std::wstring& key, const std::wstring& value) {
        CConfigTree tree;
        tree.AddChild(command)->AddChild(key, value);
        std::string text;
        EXPECT_TRUE(CXmlStorage::SaveToString(tree, text));
        return text;
    }
    static CSoapDynamicByteArray Bytes(std::string& text) {
        CSoapDynamicByteArray data{};
        data.pchData = reinterpret_cast<unsigned char*>(text.data());
        data.__sizepchData = static_cast<int>(text.size());
        return data;
    }
    static CSoapNodeIDs NodeIds(std::vector<unsigned int>& ids) {
        CSoapNodeIDs nodes{};
        nodes.pulNodeIDs = ids.data();
        nodes.__sizepulNodeIDs = static_cast<int>(ids.size());
        return nodes;
    }

    RecordingJobs jobs;
    FakeRepository repository{{kAgent, kProduct}};
    FakeAgents agents;
    FakeTasks tasks;
};

}  // namespace computerops
