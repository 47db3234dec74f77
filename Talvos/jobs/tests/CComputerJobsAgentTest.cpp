// The configuration and setup jobs against the real agent program on
// loopback (with its fixture plug-in, product 101, which journals what it is
// asked), and against the agent double where the real agent cannot do the
// step on demand (an installation that succeeds without a server).
// The agents' notifications to the server (a product added or removed, an
// error reported) are signalled by the test on the agents' registry the job
// waits on, as the server's agent operations do when they arrive.

#include "jobs/CComputerConfigJob.h"
#include "jobs/CComputerSetupJob.h"

#include "ServerJobTestSupport.h"

#include "nodes/CComputerNode.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvServerConfiguration.h"
#include "sessions/CAgentEventID.h"
#include "sessions/CAgentProductEventID.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CProductAddRemoveEventID.h"
#include "sessions/ServerTaskRecords.h"

#include "CAgentDouble.h"
#include "CAgentTestInstance.h"

#include "corlibw/FileUtils.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace jobtest;

namespace {

constexpr uint32_t kFixtureProduct = 101;
const std::string kGuid = "9b1f7a52-jobs-live-agent";

// The node tree's task table as the scheduler fills it.
class OneTaskSource : public IServerTaskSource {
public:
    void GetNodeTasks(uint32_t nodeId, ServerTaskList& out) override {
        if (nodeId != 0) return;
        ServerTaskData task;
        task.TaskName = L"Nightly scan";
        task.TaskID = 11;
        task.Type = kServerTaskOnNodes;
        out.push_back(task);
    }
};

// Every package is known, installs with its installer and fits every OS.
class AnyPackage : public ISoftwareRepositoryQueries {
public:
    bool IsOsSupported(uint32_t, uint32_t) override { return true; }
    bool HasSoftware(uint32_t) override { return true; }
    bool GetWithInstaller(uint32_t) override { return true; }
    void GetModifiableSoftware(uint32_t, std::vector<uint32_t>&) override {}
};

// A repository with one package of plain files (id 65535, "tools.txt") in
// the data directory.
void WriteFileSet(const fs::path& data) {
    WriteFile(data / "Software" / "Software.ini",
              EncodeText(L"[Software0]\r\nName=Lab tools\r\nID=65535\r\nMaxCount=4294967295\r\n"
                         L"WithInstaller=False\r\nTemplateFile=\r\nInstaller=\r\nPlugin=\r\nReportLib=\r\n"
                         L"GuiPlugin=\r\nStatic=False\r\nOsVersion=ALL\r\nVersion=\r\nIcon=\r\n"
                         L"File0=tools.txt\r\n",
                         TextEncoding::Utf16LE));
    WriteFile(data / "Software" / "65535" / "tools.txt", "the lab's tools");
}

// Waits (bounded) until a listener for the event is registered, then
// signals it: what the server's agent operations do when the agent reports.
class EventSignaller {
public:
    EventSignaller(CEventListeners& table, std::unique_ptr<CEventID> event, std::function<void()> before = {})
        : m_thread([&table, event = std::move(event), before = std::move(before), this] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!table.HasListener(*event)) {
                  if (m_stop || std::chrono::steady_clock::now() > deadline) return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              if (before) before();
              table.Signal(*event);
          }) {}
    ~EventSignaller() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AgentJobTest : public ServerJobTest {
protected:
    void SetUp() override {
        ServerJobTest::SetUp();
        serverLog = std::make_unique<CKvLocalizedLogFile>();
        agents = std::make_unique<CAgentsManager>(*container, *serverLog);
        SetComputerJobAgentsManager(agents.get());
        SetSoftwareRepositoryQueries(&packages);
    }
    void TearDown() override {
        SetSoftwareRepositoryQueries(nullptr);
        SetComputerJobAgentsManager(nullptr);
        agents.reset();
        serverLog.reset();
        ServerJobTest::TearDown();
    }

    // A computer whose agent listens at the port with the GUID.
    uint32_t AgentComputer(int32_t state, const std::vector<uint32_t>& software) {
        const uint32_t pc = Computer(kReachableName, state, software);
        container->SetComputerUUID(pc, Utf8ToWide(kGuid));
        return pc;
    }
    void PointAt(uint32_t pc, int port) {
        CriticalSectionLock tree(container->GetTreeLock());
        static_cast<CComputerNode*>(container->FindNode(pc))->SetPort(static_cast<uint16_t>(port));
    }

    std::unique_ptr<CKvLocalizedLogFile> serverLog;
    std::unique_ptr<CAgentsManager> agents;
    AnyPackage packages;
};

// ---- the real agent ----------------------------------------------------------

class RealAgentJobTest : public AgentJobTest {
protected:
    void SetUp() override {
        AgentJobTest::SetUp();
        pc = AgentComputer(20000, {kAgent, kFixtureProduct});
        agent = std::make_unique<CAgentTestInstance>(kGuid);
        agent->AddFixturePlugin();
        // The agent answers Agent:alive with the id the server gave it.
        agent->Set("general", "vek_id", std::to_string(pc));
        ASSERT_TRUE(agent->Start());
        PointAt(pc, agent->Port());
    }
    void TearDown() override {
        agent.reset();
        AgentJobTest::TearDown();
    }

    std::string Journal() const { return ReadFile(fs::path(agent->JournalDir()) / "FixturePlugin.journal"); }
    void RunConfigJob(int32_t kind, const CConfigTree& data, const ServerTaskData* task = nullptr) {
        CComputerConfigJob(7, pc, kReachableName, kind, data, kFixtureProduct, task, false).Run();
    }

    uint32_t pc = 0;
    std::unique_ptr<CAgentTestInstance> agent;
};

TEST_F(RealAgentJobTest, APushedConfigurationReachesTheProduct) {
    CConfigTree data;
    data.SetChild(L"general", L"")->SetChild(L"mode", L"fast");
    RunConfigJob(CComputerConfigJob::kKindPushConfiguration, data);
    EXPECT_NE(Journal().find("setProductConfig"), std::string::npos) << Journal() << agent->Diagnostics();
    const std::string log = NodeLog(pc);
    EXPECT_NE(log.find("[1509]"), std::string::npos) << log;
    EXPECT_TRUE(Errors(pc, kFixtureProduct).empty());
    EXPECT_EQ(StateOf(pc), 20000);
    const std::vector<Posted> posted = OfCode(Posts(), 3);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.nodeStatus, 20000u);
}

// A chained job runs a pending operation of a computer shown busy while its
// agent answers; once the agent took the push the busy form goes back to the
// plain reachable state.
TEST_F(RealAgentJobTest, AChainedPushOnABusyComputerEndsReachable) {
    container->SetComputerStatus(pc, 20008, false, nullptr);
    Posts();
    CConfigTree data;
    data.SetChild(L"general", L"")->SetChild(L"mode", L"chained");
    CComputerConfigJob(7, pc, kReachableName, CComputerConfigJob::kKindPushConfiguration, data, kFixtureProduct,
                       nullptr, true)
        .Run();
    EXPECT_NE(Journal().find("setProductConfig"), std::string::npos) << Journal() << agent->Diagnostics();
    EXPECT_NE(NodeLog(pc).find("[1509]"), std::string::npos) << NodeLog(pc);
    EXPECT_TRUE(Errors(pc, kFixtureProduct).empty()) << NodeLog(pc);
    EXPECT_EQ(StateOf(pc), 20000);
    const std::vector<Posted> posted = OfCode(Posts(), 3);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.nodeStatus, 20000u);
}

TEST_F(RealAgentJobTest, AConfigurationReadBackIsStoredWithANotice) {
    RunConfigJob(CComputerConfigJob::kKindReadConfiguration, CConfigTree());
    EXPECT_NE(Journal().find("getProductConfig"), std::string::npos) << Journal();
    CConfigTree stored;
    ASSERT_TRUE(container->GetNodeConfigData(pc, kFixtureProduct, stored, true));
    const std::vector<NodeErrorStateInfo> notices = Errors(pc, kFixtureProduct);
    ASSERT_EQ(notices.size(), 1u) << NodeLog(pc);
    EXPECT_EQ(notices.front().entry.level, 2u);
    EXPECT_NE(notices.front().entry.text.find(L"was read from the computer"), std::wstring::npos);
    const std::string log = NodeLog(pc);
    EXPECT_NE(log.find("[1501]"), std::string::npos) << log;
    EXPECT_NE(log.find("[1512]"), std::string::npos) << log;
}

TEST_F(RealAgentJobTest, CommandsOfConsolesAndServerTasksReachTheProduct) {
    ServerTaskData task;
    task.TaskName = L"Nightly";
    const std::pair<int32_t, const ServerTaskData*> runs[] = {{CComputerConfigJob::kKindCommand, nullptr},
                                                              {CComputerConfigJob::kKindServerTaskCommand, &task}};
    for (const auto& [kind, taskData] : runs) {
        CConfigTree command;
        command.SetChild(kind == CComputerConfigJob::kKindCommand ? L"set-status" : L"raise-log", L"")
            ->SetChild(L"status", L"0");
        RunConfigJob(kind, command, taskData);
    }
    const std::string journal = Journal();
    EXPECT_NE(journal.find("commandProduct set-status"), std::string::npos) << journal;
    EXPECT_NE(journal.find("commandProduct raise-log"), std::string::npos) << journal;
    EXPECT_TRUE(Errors(pc, kFixtureProduct).empty()) << NodeLog(pc);
    const std::string log = NodeLog(pc);
    EXPECT_NE(log.find("Server task Nightly of"), std::string::npos) << log;
}

TEST_F(RealAgentJobTest, AnUpdateRequestWaitsTheInjectedDelayNotTheConfiguredOne) {
    // An hour configured; the test's timing has no delay.
    config->manual_set(L"server", L"updatejob_delay", L"3600");
    RunConfigJob(CComputerConfigJob::kKindProductUpdate, CConfigTree());
    EXPECT_NE(Journal().find("\nupdate "), std::string::npos) << Journal() << NodeLog(pc);
    EXPECT_NE(NodeLog(pc).find("[1513]"), std::string::npos) << NodeLog(pc);
}

TEST_F(RealAgentJobTest, TheServerTasksOfThePathAreSent) {
    OneTaskSource tasks;
    SetServerTaskSource(&tasks);
    CComputerConfigJob(7, pc, kReachableName, CComputerConfigJob::kKindServerTasks, CConfigTree(), 0xFFFFFFFF, nullptr,
                       false)
        .Run();
    SetServerTaskSource(nullptr);
    EXPECT_NE(NodeLog(pc).find("[7682]"), std::string::npos) << NodeLog(pc) << agent->Diagnostics();
    EXPECT_TRUE(Errors(pc, 0xFFFFFFFF).empty());
}

TEST_F(RealAgentJobTest, AnAgentThatStoppedLeavesThePushPending) {
    agent->Stop();
    RunConfigJob(CComputerConfigJob::kKindPushConfiguration, CConfigTree());
    EXPECT_EQ(makers.Made(), std::vector<std::wstring>{L"Config"});
    EXPECT_EQ(StateOf(pc), 20006) << "the computer answers the echo, its agent does not";
}

TEST_F(RealAgentJobTest, AProductRemovalWaitsForTheAgentsReport) {
    {
        EventSignaller removed(agents->GetProductRemovedListeners(),
                               std::make_unique<CProductAddRemoveEventID>(pc, kFixtureProduct, false));
        CComputerSetupJob(nullptr, 7, pc, kReachableName, kFixtureProduct, kFixtureProduct, CConfigTree(), true, L"",
                          L"", false, false, nullptr, false)
            .Run();
    }
    EXPECT_NE(Journal().find("uninstall"), std::string::npos) << Journal() << agent->Diagnostics();
    EXPECT_TRUE(Errors(pc, kFixtureProduct).empty()) << NodeLog(pc);
    EXPECT_NE(NodeLog(pc).find("[2524]"), std::string::npos) << NodeLog(pc);
    EXPECT_EQ(StateOf(pc), 20000);
    EXPECT_FALSE(agents->GetProductRemovedListeners().HasListener(CProductAddRemoveEventID(pc, kFixtureProduct, false)))
        << "the listener is gone after the job";

    // Without the report the job fails when its wait ends.
    ComputerJobTimings timings = GetComputerJobTimings();
    timings.removalWaitMs = 200;
    SetComputerJobTimings(timings);
    CComputerSetupJob(nullptr, 7, pc, kReachableName, kFixtureProduct, kFixtureProduct, CConfigTree(), true, L"", L"",
                      false, false, nullptr, false)
        .Run();
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kFixtureProduct);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"refused to remove"), std::wstring::npos);
}

TEST_F(RealAgentJobTest, APullModeComputerGetsItsInstallationAsAPendingOperation) {
    container->SetUsePull(pc, true);
    CComputerSetupJob(nullptr, 7, pc, kReachableName, 120, 120, CConfigTree(), false, L"", L"", false, false, nullptr,
                      false)
        .Run();
    EXPECT_EQ(makers.Made(), std::vector<std::wstring>{L"Setup:install"});
    EXPECT_EQ(StateOf(pc), 20008);
    EXPECT_TRUE(Errors(pc, 120).empty()) << NodeLog(pc);
}

TEST_F(RealAgentJobTest, APackageOfFilesIsCopiedToTheProductsFolder) {
    const fs::path data = temp.path() / "data";
    WriteFileSet(data);
    CKvServerConfiguration settings(Utf8ToWide(data.string()));
    CSoftwareRepository repository(settings);
    ASSERT_TRUE(repository.LoadIni());
    SetSoftwareRepository(&repository);
    const SetupFileParameters copyOnly{L"", L""};
    CComputerSetupJob job(nullptr, 7, pc, kReachableName, 65535, kFixtureProduct, CConfigTree(), false, L"", L"", false,
                          false, &copyOnly, false);
    EXPECT_EQ(job.GetJobKind(), CServerJobBase::kJobKindFileSetup);
    // The computer does not list the package yet; the agent lists the product.
    job.Run();
    SetSoftwareRepository(nullptr);
    EXPECT_TRUE(Errors(pc, kFixtureProduct).empty()) << NodeLog(pc);
    EXPECT_NE(Journal().find("installFiles"), std::string::npos) << Journal() << agent->Diagnostics();
    EXPECT_NE(NodeLog(pc).find("[7327]"), std::string::npos) << NodeLog(pc);
}

// ---- a job started by a registration --------------------------------------

// A registration answers the agent with its computer's id; until the agent
// has read the answer it answers Agent:alive as another agent (0). A job the
// registration starts calls it only once it reported with that id and its
// GUID, and then reaches it instead of leaving the work pending.
TEST_F(AgentJobTest, AJobCallsTheAgentOnlyAfterItHoldsItsRegistrationsAnswer) {
    const uint32_t pc = AgentComputer(20000, {kAgent, kFixtureProduct});
    CAgentDouble agent(kGuid);
    agent.SetAliveId(0);
    PointAt(pc, agent.Port());
    AgentCaller caller;
    caller.address = CIpAddress::Resolve(L"127.0.0.1");
    caller.hasGuid = true;
    caller.guid = Utf8ToWide(kGuid);
    EntityRecord registration;
    registration.type = 3;
    registration.displayName = L"PC-1";
    registration.host = kReachableName;
    registration.guid = caller.guid;
    registration.port = static_cast<uint32_t>(agent.Port());
    registration.productIds = {kAgent, kFixtureProduct};
    RegisteredNodeInfo answer;
    ASSERT_TRUE(
        agents->RegisterAgent(caller, registration, answer, false, CAgentsManager::kInterfaceVersionNewPlugins));
    ASSERT_EQ(answer.id, pc);

    CConfigTree data;
    data.SetChild(L"general", L"")->SetChild(L"mode", L"fast");
    std::thread job([&] {
        CComputerConfigJob(7, pc, kReachableName, CComputerConfigJob::kKindPushConfiguration, data, kFixtureProduct,
                           nullptr, false)
            .Run();
    });
    const auto calledAlive = [&] {
        for (const CAgentDouble::Call& call : agent.Calls())
            if (call.operation == "alive") return true;
        return false;
    };
    // A second's watch: nothing reaches the agent while the job waits.
    const auto watchEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!calledAlive() && std::chrono::steady_clock::now() < watchEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(calledAlive()) << "the job called the agent before it reported";
    // The agent has read the answer and reports.
    agent.SetAliveId(pc);
    EXPECT_TRUE(agents->CheckAgentComputer(caller, pc));
    job.join();

    EXPECT_NE(NodeLog(pc).find("[1509]"), std::string::npos) << NodeLog(pc);
    EXPECT_TRUE(makers.Made().empty());
}

// ---- the agent double: an installation the agent accepts --------------------

class InstallingAgent : public CAgentDouble {
public:
    using CAgentDouble::CAgentDouble;
    int Agent__installProduct(struct soap*, unsigned int* productid, Configuration*, Configuration*,
                              struct empty*) override {
        installed = productid ? *productid : 0;
        return SOAP_OK;
    }
    int Agent__uninstallProduct(struct soap*, unsigned int* productid, Configuration*, struct empty*) override {
        removed = productid ? *productid : 0;
        return SOAP_OK;
    }
    std::atomic<uint32_t> installed{0};
    std::atomic<uint32_t> removed{0};
};

class InstallJobTest : public AgentJobTest {
protected:
    void SetUp() override {
        AgentJobTest::SetUp();
        pc = AgentComputer(20000, {kAgent});
        double_ = std::make_unique<InstallingAgent>(kGuid);
        double_->SetAliveId(pc);
        PointAt(pc, double_->Port());
    }
    void Install() {
        CComputerSetupJob(nullptr, 7, pc, kReachableName, kProduct, kProduct, CConfigTree(), false, L"", L"", false,
                          false, nullptr, false)
            .Run();
    }

    uint32_t pc = 0;
    std::unique_ptr<InstallingAgent> double_;
};

TEST_F(InstallJobTest, TheProductAddedByTheAgentEndsTheInstallation) {
    {
        EventSignaller added(agents->GetProductAddedListeners(),
                             std::make_unique<CProductAddRemoveEventID>(pc, kProduct, true));
        Install();
    }
    EXPECT_EQ(double_->installed.load(), kProduct);
    EXPECT_TRUE(Errors(pc, kProduct).empty()) << NodeLog(pc);
    EXPECT_NE(NodeLog(pc).find("[7327]"), std::string::npos) << NodeLog(pc);
    EXPECT_EQ(StateOf(pc), 20000);
}

TEST_F(InstallJobTest, AnErrorTheAgentReportsFailsTheInstallationWithItsTextAndIsReset) {
    {
        EventSignaller reported(agents->GetProductErrorListeners(),
                                std::make_unique<CAgentProductEventID>(pc, kProduct),
                                [&] { container->AddNodeError(pc, kProduct, L"disk full", 1, true); });
        Install();
    }
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kProduct);
    // The agent's error was reset; the job's own failure carries its text.
    ASSERT_EQ(errors.size(), 1u) << NodeLog(pc);
    EXPECT_NE(errors.front().entry.text.find(L"disk full"), std::wstring::npos);
    EXPECT_EQ(errors.front().entry.text.rfind(L"Installation of ", 0), 0u) << WideToUtf8(errors.front().entry.text);
}

TEST_F(InstallJobTest, NoAnswerWithinTheWaitFailsWith7696) {
    ComputerJobTimings timings = GetComputerJobTimings();
    timings.installWaitMs = 200;
    SetComputerJobTimings(timings);
    Install();
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kProduct);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"did not finish in time"), std::wstring::npos)
        << WideToUtf8(errors.front().entry.text);
}

TEST_F(InstallJobTest, AFileCopyFailsWhenTheAgentCannotListItsProducts) {
    const fs::path data = temp.path() / "data";
    WriteFileSet(data);
    CKvServerConfiguration settings(Utf8ToWide(data.string()));
    CSoftwareRepository repository(settings);
    ASSERT_TRUE(repository.LoadIni());
    SetSoftwareRepository(&repository);
    container->SetNodeSoftwareID(pc, kProduct, false);
    double_->FailWith("listsInstalledProducts", "the product list cannot be read", 5);
    const SetupFileParameters copyOnly{L"\\", L""};
    CComputerSetupJob(nullptr, 7, pc, kReachableName, 65535, kProduct, CConfigTree(), false, L"", L"", false, false,
                      &copyOnly, false)
        .Run();
    SetSoftwareRepository(nullptr);
    // Nothing was copied, and the job says so instead of reporting success.
    for (const CAgentDouble::Call& call : double_->Calls())
        EXPECT_NE(call.operation, "setupDimeWrite") << "a file was sent";
    EXPECT_EQ(NodeLog(pc).find("[7327]"), std::string::npos) << NodeLog(pc);
    EXPECT_EQ(Errors(pc, kProduct).size(), 1u) << NodeLog(pc);
}

TEST_F(InstallJobTest, AChangedSetupOfAnInstalledProductGoesToTheAgentAtOnce) {
    container->SetNodeSoftwareID(pc, kProduct, false);
    CConfigTree setup;
    setup.SetChild(L"install", L"")->SetChild(L"path", L"/opt/p");
    CComputerSetupJob(nullptr, 7, pc, kReachableName, kProduct, kProduct, setup, false, L"", L"", false, false, nullptr,
                      true)
        .Run();
    EXPECT_EQ(double_->installed.load(), kProduct);
    EXPECT_TRUE(Errors(pc, kProduct).empty()) << NodeLog(pc);
    EXPECT_TRUE(makers.Made().empty());
    EXPECT_EQ(StateOf(pc), 20000);
}

TEST_F(InstallJobTest, RemovingTheAgentLeavesAComputerWithoutAgent) {
    const auto removeAgent = [&] {
        CComputerSetupJob(nullptr, 7, pc, kReachableName, kAgent, kAgent, CConfigTree(), true, L"", L"", false, false,
                          nullptr, false)
            .Run();
    };
    {
        EventSignaller gone(agents->GetAgentGoneListeners(), std::make_unique<CAgentEventID>(pc));
        removeAgent();
    }
    EXPECT_EQ(double_->removed.load(), kAgent);
    EXPECT_TRUE(Errors(pc, kAgent).empty()) << NodeLog(pc);
    EXPECT_EQ(StateOf(pc), 20003);

    // An agent that does not go within the wait fails the job with 2525.
    container->SetComputerStatus(pc, 20000, false, nullptr);
    ComputerJobTimings timings = GetComputerJobTimings();
    timings.removalWaitMs = 200;
    SetComputerJobTimings(timings);
    removeAgent();
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kAgent);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"not removed in time"), std::wstring::npos);
    EXPECT_EQ(StateOf(pc), 20000);
}

}  // namespace
