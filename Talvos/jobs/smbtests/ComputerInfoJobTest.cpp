// The computer information job against real targets in the test's own
// namespace: the share's server information from smbd, the SSH route taken
// only for "root" with port 22 answering, and an unreachable browsed computer.
#include "jobs/CComputerInfoJob.h"
#include "jobs/CComputerJobs.h"
#include "jobs/CJobExecutor.h"
#include "nodes/AgentStates.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"
#include "nodes/IAsyncReplyQueueSource.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/NetTools.h"
#include "service/ServerGlobals.h"

#include "CTestSamba.h"
#include "CTestTempDir.h"
#include "KvNetns.h"
#include "corlibw/StringConv.h"
#include "DataTypes/CConfigTree.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class CapturedReplies : public IAsyncReplyQueueSource {
public:
    std::shared_ptr<CAsyncReplyQueue> queue = std::make_shared<CAsyncReplyQueue>(10u);
    void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) override {
        queues.clear();
        queues.push_back(queue);
    }
    // The values of the one item of the next posted tree.
    std::map<std::wstring, std::wstring> Next() {
        std::map<std::wstring, std::wstring> values;
        std::unique_ptr<CNodeInfoTree> tree = queue->TakeNext();
        if (!tree || !tree->First()) return values;
        for (const auto& child : tree->GetCurrentItem()->GetChildren()) values[child.first] = child.second->GetString();
        return values;
    }
};

// A TCP listener on a fixed port of the namespace's loopback (the SSH port
// that the probe tests for).
class PortListener {
public:
    explicit PortListener(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~PortListener() { ::close(m_fd); }
    bool Ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

class ComputerInfoJob : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KvInsideTestNamespace()) return;
        s_samba = new CTestSamba;
        if (!s_samba->Start()) s_error = s_samba->Error();
        LoadNetapi32();
    }
    static void TearDownTestSuite() {
        UnloadNetapi32();
        delete s_samba;
        s_samba = nullptr;
    }
    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_NE(GetServerConfig(), nullptr);
        SetAsyncReplyQueueSource(&replies);
    }
    void TearDown() override { SetAsyncReplyQueueSource(nullptr); }

    // A browsed computer (kind 1) probed in full, with the SSH probe recorded.
    std::unique_ptr<CComputerInfoJob> BrowsedJob(const std::wstring& netName, const std::wstring& login,
                                                 const std::wstring& password) {
        auto job = std::make_unique<CComputerInfoJob>(0, CComputerInfoJob::kKindBrowsedComputer, 77, netName, true,
                                                      login, password);
        job->SetSshProbe([this](const CServerServiceConfig&, const CIpAddress&, const std::wstring& user,
                                const std::wstring&, std::wstring& text) {
            sshLogins.push_back(user);
            text = L"Linux\nsecond line";
            return true;
        });
        return job;
    }

    static inline CTestSamba* s_samba = nullptr;
    static inline std::string s_error;
    CapturedReplies replies;
    std::vector<std::wstring> sshLogins;
};

TEST_F(ComputerInfoJob, RootIsProbedOverSshOthersThroughTheShare) {
    PortListener ssh(22);
    ASSERT_TRUE(ssh.Ok());
    struct Case {
        std::wstring login, password;
        bool overSsh;
        bool hasOs;
    };
    const std::vector<Case> cases = {
        {L"root", L"secret", true, true},
        // Port 22 answers, but only "root" goes over SSH.
        {s_samba->WUser(), s_samba->WPassword(), false, true},
        // The share refuses the account: no system text.
        {s_samba->WUser(), L"wrong", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.login));
        sshLogins.clear();
        auto job = BrowsedJob(L"127.0.0.1", c.login, c.password);
        job->Run();
        EXPECT_EQ(sshLogins.size(), c.overSsh ? 1u : 0u);
        if (c.overSsh) {
            EXPECT_EQ(job->GetOsText(), L"Linux");  // the first line only
        } else if (c.hasOs) {
            EXPECT_NE(job->GetOsText(), L"-");
        } else {
            EXPECT_EQ(job->GetOsText(), L"-");
        }
        // Reachable without an agent.
        EXPECT_EQ(job->GetState(), AGENT_STATE_REACHABLE_NO_AGENT);
        const auto posted = replies.Next();
        EXPECT_EQ(posted.at(L"NodeStatus"), L"20003");
        EXPECT_EQ(posted.at(L"Os"), job->GetOsText());
    }
}

TEST_F(ComputerInfoJob, RootWithAClosedSshPortGoesThroughTheShare) {
    auto job = BrowsedJob(L"127.0.0.1", L"root", L"secret");
    job->Run();
    EXPECT_TRUE(sshLogins.empty());
    // The share knows no "root" here.
    EXPECT_EQ(job->GetOsText(), L"-");
}

TEST_F(ComputerInfoJob, ABrowsedComputerWithoutEchoIsUnreachable) {
    // Nothing routes to this address inside the namespace.
    auto job = BrowsedJob(L"10.254.254.254", s_samba->WUser(), s_samba->WPassword());
    job->Run();
    EXPECT_EQ(job->GetState(), AGENT_STATE_UNREACHABLE_NO_AGENT);
    EXPECT_EQ(job->GetOsText(), L"-");
    const auto posted = replies.Next();
    EXPECT_EQ(posted.at(L"NodeStatus"), L"20005");
    EXPECT_EQ(posted.at(L"Os"), L"-");
    EXPECT_EQ(posted.at(L"ClientService"), CKvMessage(GetMessageLocalizer()).FormatText(2005));
    EXPECT_TRUE(sshLogins.empty());
}

TEST_F(ComputerInfoJob, IsQueuedOnTheExecutorForKnownKindsOnly) {
    CComputerJobs jobs;
    CJobExecutor executor(1, false);
    EXPECT_FALSE(jobs.QueueComputerInfoJob(nullptr, 0, 1, 77, L"10.254.254.254", true, L"", L""));
    EXPECT_FALSE(jobs.QueueComputerInfoJob(&executor, 0, 3, 77, L"10.254.254.254", true, L"", L""));
    ASSERT_TRUE(jobs.QueueComputerInfoJob(&executor, 0, CComputerInfoJob::kKindBrowsedComputer, 77, L"10.254.254.254",
                                          true, L"", L""));
    // Bounded: the job's post arrives once the worker ran it.
    for (int attempt = 0; attempt < 500 && replies.queue->Count() == 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto posted = replies.Next();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.at(L"NodeStatus"), L"20005");
}

// The agent connection factory of the node tree, counting what is opened.
class CountingAgents : public IAgentConnectionFactory {
public:
    int opened = 0;
    std::unique_ptr<IAgentConnection> Open(const std::wstring&, int32_t, const std::wstring&) override {
        ++opened;
        return nullptr;
    }
};

TEST_F(ComputerInfoJob, ALightRefreshOfAPushComputerCallsNoAgentAndPostsItsStatus) {
    CTestTempDir logs("kvinfologs");
    CNodeContainer nodes(0);
    nodes.SetLogDirectory(logs.WPath());
    CNodeContainer* before = GetNodeContainer();
    SetNodeContainer(&nodes);
    CountingAgents agents;
    SetAgentConnectionFactory(&agents);
    const uint32_t id = nodes.AddComputerNode(0, L"PC1", L"127.0.0.1", 0xFFFFFFFF, L"pc1.log", false);
    ASSERT_NE(id, 0xFFFFFFFFu);
    ASSERT_TRUE(nodes.SetUsePull(id, false));
    CConfigTree detail;
    detail.SetChild(L"Os", L"Windows 10");
    ASSERT_TRUE(nodes.SetComputerStatus(id, AGENT_STATE_AGENT_NOT_ANSWERING, false, &detail));

    CComputerInfoJob job(0, CComputerInfoJob::kKindTreeComputer, id, L"127.0.0.1", false, L"", L"");
    job.Run();
    EXPECT_EQ(agents.opened, 0);
    const auto posted = replies.Next();
    EXPECT_EQ(posted.at(L"NodeStatus"), L"20001");
    EXPECT_EQ(posted.at(L"Os"), L"Windows 10");

    SetAgentConnectionFactory(nullptr);
    SetNodeContainer(before);
}

}  // namespace
