// Pull mode against a fake server that keeps a queue of pending operations
// as the management server does: getNextPendingOp answers the head of the
// queue without removing it, removePendingOp removes by id (an unknown id
// fails), and an empty queue answers the empty operation.

#include "core/tests/CAgentTestSupport.h"

#include "core/AgentMessages.h"
#include "core/CAgent.h"

#include "plugins/PluginContainer.h"

#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class QueueServer : public FakeServer {
public:
    void Enqueue(const PendingOpInfo& op) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(op);
    }
    size_t QueueSize() {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        return m_queue.size();
    }

    // The id that the empty answer carries (the server's node tree answers
    // its empty operation with this id).
    unsigned int emptyId = 0xFFFFFFFFu;
    // The container whose lock notifyError looks at, and what it saw.
    std::atomic<PluginContainer*> watchedContainer{nullptr};
    std::atomic<int> errorsWithContainerLocked{0};

    int Server__getNextPendingOp(struct soap* s, unsigned int agentid, PendingOpInfoResponse& r) override {
        int rc;
        if (!Enter(s, "getNextPendingOp", std::to_string(agentid), rc)) return rc;
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty()) {
            r.return_ = PendingOpInfo{};
            r.return_.type = ePendingOpNone;
            r.return_.pendingOpID = emptyId;
        } else {
            r.return_ = m_queue.front();
        }
        return SOAP_OK;
    }
    int Server__removePendingOp(struct soap* s, unsigned int agentid, unsigned int id, struct empty*) override {
        int rc;
        if (!Enter(s, "removePendingOp", std::to_string(agentid) + " " + std::to_string(id), rc)) return rc;
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->pendingOpID == id) {
                m_queue.erase(it);
                return SOAP_OK;
            }
        }
        return Fault(s, "no such pending operation", 5);
    }
    int Server__notifyError(struct soap* s, unsigned int agentid, unsigned int productid, int level, char* text,
                            struct empty* out) override {
        // Taken from another thread: free only when no agent thread holds it.
        if (PluginContainer* container = watchedContainer.load()) {
            if (container->Lock(0))
                container->Unlock();
            else
                ++errorsWithContainerLocked;
        }
        return FakeServer::Server__notifyError(s, agentid, productid, level, text, out);
    }

private:
    std::mutex m_queueMutex;
    std::deque<PendingOpInfo> m_queue;
};

PendingOpInfo Op(unsigned int id, PendingOperationType type, unsigned int product) {
    PendingOpInfo op{};
    op.pendingOpID = id;
    op.type = type;
    op.productid = product;
    return op;
}

PendingOpInfo ConfigOp(unsigned int id, unsigned int product, const std::string& name) {
    PendingOpInfo op = Op(id, ePendingOpConfig, product);
    op.configData.name = name;
    return op;
}

PendingOpInfo CommandOp(unsigned int id, unsigned int product, const std::string& name) {
    PendingOpInfo op = Op(id, ePendingOpCommand, product);
    op.commandData.name = name;
    return op;
}

PendingOpInfo UpdateOp(unsigned int id, unsigned int product, const std::string& source) {
    PendingOpInfo op = Op(id, ePendingOpUpdate, product);
    op.updateUrl = source;
    return op;
}

// A running agent in pull mode whose server is the queue, with the fixture
// plug-ins of interface versions 2610 (product 101) and 1650 (product 103).
class PullModeTest : public ::testing::Test {
public:
    PullModeTest() : queuePeer(queue) {
        f.config.SetServerUri(queuePeer.endpoint());
        f.config.SetPullModeEnabled(true);
        f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    }

    void StartAgent(bool withOldPlugin = true) {
        if (withOldPlugin) f.AddPlugin(L"old", AGENT_FIXTURE_PLUGIN_V1650_FILE);
        f.Start([this](TestAgent& agent) {
            CAgentParts parts;
            parts.createTaskScheduler = [this](CAgent&) {
                auto scheduler = std::make_unique<RecordingTaskScheduler>();
                scheduler_ = scheduler.get();
                return scheduler;
            };
            agent.SetParts(std::move(parts));
        });
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
        // The first tick synchronises at once.
        ASSERT_TRUE(WaitUntil([&] { return Rounds() == 1; })) << f.env.LogText();
        queue.watchedContainer = f.agent->GetPluginContainer();
    }

    size_t Rounds() const { return Count(WideToUtf8(AgentMessage(1101) + AgentMessage(MSG_DONE))); }

    // Asks for a synchronisation as the server does and waits for its end:
    // the round's closing line, or failureText when the round is to fail.
    void RunRound(const std::string& failureText = "") {
        const size_t before = Rounds();
        const size_t failuresBefore = Count(failureText);
        queue.ClearCalls();
        auto client = f.Client("G1");
        struct empty out;
        ASSERT_EQ(SOAP_OK, client->doServerSync(&out)) << RunningAgentFixture::FaultText(*client);
        if (failureText.empty())
            ASSERT_TRUE(WaitUntil([&] { return Rounds() == before + 1; })) << f.env.LogText();
        else
            ASSERT_TRUE(WaitUntil([&] { return Count(failureText) == failuresBefore + 1; })) << f.env.LogText();
    }

    size_t Count(const std::string& text) const {
        if (text.empty()) return 0;
        const std::string log = f.env.LogText();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    std::vector<std::string> QueueCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : queue.Calls())
            if (call.rfind("getNextPendingOp", 0) == 0 || call.rfind("removePendingOp", 0) == 0) calls.push_back(call);
        return calls;
    }

    RunningAgentFixture f;
    QueueServer queue;
    LoopbackPeer queuePeer;
    RecordingTaskScheduler* scheduler_ = nullptr;
};

TEST_F(PullModeTest, EachOperationIsRemovedThenCarriedOutInTheServersOrder) {
    StartAgent();
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711"}), QueueCalls());

    queue.Enqueue(ConfigOp(11, 101, "night"));
    queue.Enqueue(CommandOp(12, 101, "scan"));
    queue.Enqueue(UpdateOp(13, 101, "http://updates/p"));
    queue.Enqueue(Op(14, ePendingOpSyncServerTasks, 101));
    queue.Enqueue(CommandOp(15, 101, "report"));
    RunRound();

    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 11", "getNextPendingOp 4711",
                                        "removePendingOp 4711 12", "getNextPendingOp 4711", "removePendingOp 4711 13",
                                        "getNextPendingOp 4711", "removePendingOp 4711 14", "getNextPendingOp 4711",
                                        "removePendingOp 4711 15", "getNextPendingOp 4711"}),
              QueueCalls());
    EXPECT_EQ(0u, queue.QueueSize());
    // Carried out in the same order, each once.
    std::vector<std::string> work;
    for (const std::string& line : f.journal.Lines("FixturePlugin"))
        if (line.rfind("setProductConfig", 0) == 0 || line.rfind("commandProduct", 0) == 0 ||
            line.rfind("update", 0) == 0)
            work.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"setProductConfig night sections=0", "commandProduct scan",
                                        "update http://updates/p", "commandProduct report"}),
              work);
    EXPECT_TRUE(queue.CallsOf("notifyError").empty()) << Join(queue.CallsOf("notifyError"));
    // Each execution logs its message and, when it succeeded, the same text
    // followed by the done text.
    for (uint32_t message : {1020u, 1022u, 1034u})
        EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(message) + AgentMessage(MSG_DONE)))) << message;
}

TEST_F(PullModeTest, AFailedOperationIsReportedWithTheLockFreeAndTheRoundGoesOn) {
    StartAgent();
    queue.Enqueue(UpdateOp(21, 103, "http://updates/old"));  // interface 1650: refused
    queue.Enqueue(CommandOp(22, 999, "scan"));               // no such product
    queue.Enqueue(CommandOp(23, 101, "after"));
    RunRound();

    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 21", "getNextPendingOp 4711",
                                        "removePendingOp 4711 22", "getNextPendingOp 4711", "removePendingOp 4711 23",
                                        "getNextPendingOp 4711"}),
              QueueCalls());
    EXPECT_EQ((std::vector<std::string>{"notifyError 4711 103 1 " + WideToUtf8(AgentMessage(1087, {L"Fixture 103"})),
                                        "notifyError 4711 999 1 " + WideToUtf8(AgentMessage(1062, {L"999"}))}),
              queue.CallsOf("notifyError"));
    EXPECT_EQ(0, queue.errorsWithContainerLocked.load());
    EXPECT_FALSE(f.journal.Has("FixturePluginV1650", "update http://updates/old"));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "commandProduct after"));
    // Not handed out again: the next round finds the queue empty.
    RunRound();
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711"}), QueueCalls());
}

TEST_F(PullModeTest, AnOperationWhoseRemovalFailsIsNotCarriedOutAndComesAgain) {
    StartAgent();
    queue.Enqueue(CommandOp(31, 101, "once"));
    queue.Script("removePendingOp", FakeAnswer::ServerFault, 1);
    const size_t rounds = Rounds();
    RunRound("scripted failure of removePendingOp");
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 31"}), QueueCalls());
    EXPECT_FALSE(f.journal.Has("FixturePlugin", "commandProduct once"));
    // The round ended there: no closing line, nothing reported.
    EXPECT_EQ(rounds, Rounds());
    EXPECT_TRUE(queue.CallsOf("notifyError").empty());

    RunRound();
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 31", "getNextPendingOp 4711"}),
              QueueCalls());
    std::vector<std::string> runs;
    for (const std::string& line : f.journal.Lines("FixturePlugin"))
        if (line == "commandProduct once") runs.push_back(line);
    EXPECT_EQ(1u, runs.size());
}

TEST_F(PullModeTest, TheEmptyAnswerEndsTheRoundWhateverIdItCarries) {
    for (const unsigned int emptyId : {0u, 0xFFFFFFFFu, 17u}) {
        SCOPED_TRACE(emptyId);
        queue.emptyId = emptyId;
        if (!f.agent) StartAgent();
        RunRound();
        EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711"}), QueueCalls());
        EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(1103))));
    }
}

TEST_F(PullModeTest, TasksAreFetchedOnlyWhenTheServersVersionChanged) {
    Task task{};
    task.id = 5;
    queue.serverTasks = {task, task};
    queue.taskVersion = 7;
    StartAgent();
    ASSERT_NE(nullptr, scheduler_);
    EXPECT_EQ(1u, queue.CallsOf("getAllServerTasks").size());
    EXPECT_EQ(7, AgentConfig(f.env.data + L"/agent.ini", true).GetTasksVersion());
    const std::vector<std::string> first = scheduler_->Calls();
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), "SetTasks 2"));

    RunRound();
    EXPECT_EQ((std::vector<std::string>{"getServerTaskVersion 4711"}), queue.CallsOf("getServerTaskVersion"));
    EXPECT_TRUE(queue.CallsOf("getAllServerTasks").empty());
    EXPECT_EQ(first, scheduler_->Calls());
}

TEST(PullModeReportTest, OnlyOlderPluginsMakeTheRoundAskForVersionsAndStatus) {
    // Plug-ins from interface version 2600 on report changes themselves; with
    // an older one among them every round asks the plug-ins for the reports.
    const auto asked = [](const PluginJournal& journal) {
        size_t count = 0;
        for (const std::string& line : journal.Lines("FixturePlugin"))
            if (line == "getProductVersionInfo" || line == "getProductStatus") ++count;
        return count;
    };
    for (const bool withOldPlugin : {true, false}) {
        SCOPED_TRACE(withOldPlugin);
        struct Round : PullModeTest {
            void TestBody() override {}
        } t;
        t.StartAgent(withOldPlugin);
        const size_t before = asked(t.f.journal);
        t.RunRound();
        if (withOldPlugin)
            EXPECT_GT(asked(t.f.journal), before);
        else
            EXPECT_EQ(before, asked(t.f.journal));
    }
}

TEST_F(PullModeTest, ServedOperationsThatChangeProductsAreRefusedInPullMode) {
    StartAgent();
    auto client = f.Client("G1");
    unsigned int product = 101;
    Configuration configuration;
    configuration.name = "served";
    struct empty out;
    EXPECT_NE(SOAP_OK, client->setProductConfig(&product, &configuration, &out));
    EXPECT_EQ(WideToUtf8(AgentMessage(1112)), RunningAgentFixture::FaultText(*client));
    EXPECT_FALSE(f.journal.Has("FixturePlugin", "setProductConfig served sections=0"));
}

TEST_F(PullModeTest, TheAgentsOwnConfigurationEndsTheRound) {
    StartAgent();
    // The agent's own configuration restarts the agent: here the restart
    // only leaves a mark.
    const std::wstring marker = f.env.root + L"/relaunched";
    f.env.WriteScript(f.env.install + L"/agent", "echo \"$@\" > '" + WideToUtf8(marker) + "'\n");
    queue.Enqueue(ConfigOp(41, 3, "agent"));
    queue.Enqueue(CommandOp(42, 101, "later"));
    RunRound();
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 41"}), QueueCalls());
    EXPECT_FALSE(f.journal.Has("FixturePlugin", "commandProduct later"));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(marker); }));

    RunRound();
    EXPECT_EQ((std::vector<std::string>{"getNextPendingOp 4711", "removePendingOp 4711 42", "getNextPendingOp 4711"}),
              QueueCalls());
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "commandProduct later"));
}

TEST_F(PullModeTest, AProductThatDoesNotGoAwayAfterItsRemovalIsReportedWith1105) {
    // The 1650 plug-in does not remove its product, so its plug-in stays:
    // the wait gives up after its 600 steps (short in the test).
    StartAgent();
    queue.Enqueue(Op(51, ePendingOpUninstall, 103));
    queue.Enqueue(CommandOp(52, 101, "next"));
    RunRound();
    EXPECT_EQ((std::vector<std::string>{"notifyError 4711 103 1 " + WideToUtf8(AgentMessage(1105))}),
              queue.CallsOf("notifyError"));
    EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(1104))));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "commandProduct next"));
}

TEST_F(PullModeTest, CopiedFilesReachTheProductsPlaceAndAnUnsignedProgramIsNotStarted) {
    // The plug-in of interface version 1650 gets its files beside its
    // library; the folder is the test's own and goes afterwards.
    const std::wstring place = CPathString(Utf8ToWide(AGENT_FIXTURE_PLUGIN_V1650_FILE)).GetPath();
    const std::string folder = "pull-mode-" + std::to_string(::getpid());
    struct RemoveFolder {
        std::wstring path;
        ~RemoveFolder() { RemoveDir(path, true, false); }
    } cleanup{place + L"/" + Utf8ToWide(folder)};
    const std::wstring marker = f.env.root + L"/started";
    const std::string program = "#!/bin/sh\ntouch '" + WideToUtf8(marker) + "'\n";
    const std::wstring source = f.env.root + L"/source";
    WriteFileAtomic(source, program);
    queue.attachmentSource = WideToUtf8(source);
    StartAgent();

    PendingOpInfo copy = Op(61, ePendingOpCopyFiles, 103);
    copy.fileList = {folder + "\\tool.sh", folder + "\\data.txt"};
    copy.fileName = "tool.sh";
    copy.fileParams = "now";
    queue.Enqueue(copy);
    PendingOpInfo escape = Op(62, ePendingOpCopyFiles, 103);
    escape.fileList = {"..\\..\\escaped.txt"};
    queue.Enqueue(escape);
    RunRound();

    EXPECT_EQ(
        (std::vector<std::string>{"downloadFile " + folder + "\\tool.sh", "downloadFile " + folder + "\\data.txt"}),
        queue.CallsOf("downloadFile"));
    for (const char* name : {"tool.sh", "data.txt"})
        EXPECT_EQ(program, ReadFileBytes(cleanup.path + L"/" + Utf8ToWide(name))) << name;
    std::vector<std::string> installed;
    for (const std::string& line : f.journal.Lines("FixturePluginV1650"))
        if (line.rfind("installFiles", 0) == 0) installed.push_back(line);
    EXPECT_EQ(
        (std::vector<std::string>{"installFiles " + folder + "\\tool.sh", "installFiles " + folder + "\\data.txt"}),
        installed);
    const std::vector<std::string> errors = queue.CallsOf("notifyError");
    ASSERT_EQ(2u, errors.size()) << Join(errors);
    EXPECT_EQ("notifyError 4711 103 1 " + WideToUtf8(AgentMessage(1083, {cleanup.path + L"/tool.sh"})), errors[0]);
    // A name that leaves the product's place is refused before anything is
    // fetched.
    EXPECT_EQ(0u, errors[1].rfind("notifyError 4711 103 1 " + WideToUtf8(AgentMessage(1082, {L"Agent", L""})), 0))
        << errors[1];
    EXPECT_FALSE(FileExists(marker));
    EXPECT_FALSE(FileExists(CPathString(place).GetPath() + L"/escaped.txt"));
}

TEST_F(PullModeTest, ACopiedProgramRunsOnlyWhenSignedWithTheProjectsTool) {
    // A copy of the plug-in of interface 2605 (product 104) in the test's
    // folder: its files go beside it.
    const std::wstring productDir = f.env.root + L"/product";
    CreateDir(productDir);
    CopyFileW(Utf8ToWide(AGENT_FIXTURE_PLUGIN_V2605_FILE), productDir + L"/plugin.so");
    f.config.SetPlugin(L"copied", productDir + L"/plugin.so");
    const std::wstring marker = f.env.root + L"/ran.txt";
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$1\"\nexit 0\n";
    const std::wstring source = f.env.root + L"/tool.sh";
    WriteFileAtomic(source, script);
    queue.attachmentSource = WideToUtf8(source);
    StartAgent(false);

    const std::wstring program = productDir + L"/bin/tool.sh";
    unsigned int nextId = 71;
    const auto copyAndRun = [&] {
        PendingOpInfo copy = Op(nextId++, ePendingOpCopyFiles, 104);
        copy.fileList = {"bin\\tool.sh"};
        copy.fileName = "tool.sh";
        copy.fileParams = "\"" + WideToUtf8(marker) + "\" \"two words\"";
        queue.Enqueue(copy);
        RunRound();
    };
    const std::vector<std::string> refused = {"notifyError 4711 104 1 " + WideToUtf8(AgentMessage(1083, {program}))};

    // Without a signature: refused, though the file itself arrived.
    copyAndRun();
    EXPECT_EQ(refused, queue.CallsOf("notifyError"));
    EXPECT_EQ(script, ReadFileBytes(program));

#if KV_TEST_BUILTIN_KEYS_ARE_TEST_KEYS
    ASSERT_EQ(0, RunProcess(Utf8ToWide(KVSIGN_PROGRAM),
                            L"--key \"" + Utf8ToWide(KV_TEST_PRIMARY_KEY) + L"\" \"" + source + L"\"", -1));
    const std::string signedBytes = ReadFileBytes(source);
    ASSERT_NE(script, signedBytes);

    // Signed, then changed: refused as well.
    std::string tampered = signedBytes;
    tampered.replace(tampered.find("exit 0"), 6, "exit 1");
    WriteFileAtomic(source, tampered);
    copyAndRun();
    EXPECT_EQ(refused, queue.CallsOf("notifyError"));
    EXPECT_EQ(tampered, ReadFileBytes(program));
    ::usleep(200 * 1000);
    EXPECT_FALSE(FileExists(marker));

    // Signed with the project's tool: it runs, with its path as its name and
    // the operation's parameters as its arguments.
    WriteFileAtomic(source, signedBytes);
    copyAndRun();
    EXPECT_TRUE(queue.CallsOf("notifyError").empty()) << Join(queue.CallsOf("notifyError"));
    ASSERT_TRUE(
        WaitUntil([&] { return FileExists(marker) && ReadFileBytes(marker).find("two words") != std::string::npos; }));
    EXPECT_EQ(WideToUtf8(program) + "\n" + WideToUtf8(marker) + "\ntwo words\n", ReadFileBytes(marker));
    EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(1026) + AgentMessage(MSG_DONE))));
#else
    ::usleep(200 * 1000);
    EXPECT_FALSE(FileExists(marker));
    GTEST_SKIP() << "the agent is built with keys other than the test keys: no file can be signed for it here";
#endif
}

}  // namespace
