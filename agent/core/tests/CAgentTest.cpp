// The agent's service object: its start-up order, the stop sequence on every
// way out of the service body, the run loop's re-registration, the task
// upload, pause and continue, and the event filter, against a fake server
// and event manager on loopback with real fixture plug-ins.

#include "core/tests/CAgentTestSupport.h"

#include "core/AgentMessages.h"

#include "plugins/PluginContainer.h"

#include "corlibw/AppRunning.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef AGENT_FIXTURE_PLUGIN_FILE
#error "AGENT_FIXTURE_PLUGIN_FILE must name the fixture plug-in"
#endif
#ifndef AGENT_FIXTURE_PLUGIN_THROWS_IN_START_FILE
#error "AGENT_FIXTURE_PLUGIN_THROWS_IN_START_FILE must name the fixture plug-in that throws in start"
#endif

namespace {

std::vector<uint32_t> ProductIds(const EntityInfo& info) {
    return std::vector<uint32_t>(info.product_ids.begin(), info.product_ids.end());
}

// The positions of the texts in the log, in the order given; npos for a
// missing one.
std::vector<size_t> Positions(const RunningAgentFixture& f, const std::vector<std::string>& texts) {
    std::vector<size_t> positions;
    for (const std::string& text : texts) positions.push_back(f.LogPosition(text));
    return positions;
}

bool Ascending(const std::vector<size_t>& positions) {
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] == std::string::npos) return false;
        if (i > 0 && positions[i] <= positions[i - 1]) return false;
    }
    return true;
}

TEST(CAgentServiceTest, StartsRegistersReportsAndStopsInOrder) {
    RunningAgentFixture f;
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();

    // The registration announces the bound SOAP server and the plug-ins; the
    // id and guid the server gives are kept.
    const std::vector<EntityInfo> registrations = f.server.Registrations();
    ASSERT_EQ(1u, registrations.size());
    EXPECT_EQ(f.agent->GetSoapServerPort(), registrations[0].port);
    EXPECT_NE(0, registrations[0].port);
    EXPECT_EQ("127.0.0.1", registrations[0].ip);
    EXPECT_EQ((std::vector<uint32_t>{3, 101}), ProductIds(registrations[0]));
    EXPECT_EQ("registerAgent4-newplugins", f.server.CallsOf("registerAgent").at(0));
    EXPECT_EQ(4711u, f.agent->GetAgentId());
    AgentConfig saved(f.env.data + L"/agent.ini", true);
    EXPECT_EQ(4711u, saved.GetVekId());
    EXPECT_EQ(L"127.0.0.1", saved.GetIp());
    ASSERT_EQ(1u, f.evhost.Sources().size());

    // Every plug-in is of interface 2600 or later: the reports go out at start.
    EXPECT_EQ(1u, f.server.VersionReportCount());
    EXPECT_EQ(1u, f.server.StatusReportCount());
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "start"));

    f.Stop();
    EXPECT_TRUE(f.Failure().empty()) << f.Failure();
    EXPECT_EQ((std::vector<std::string>{"unregisterAgent 4711"}), f.server.CallsOf("unregisterAgent"));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "stop -1"));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "destroy"));
    // The server is told before the agent stops listening; the plug-ins are
    // unloaded last.
    EXPECT_TRUE(Ascending(Positions(f, {"Leave run loop...", "Clean up...", "Stop plugins...", "Unregister with Dxr...",
                                        "Stop soap server...", "Unload plugins..."})))
        << f.env.LogText();
}

TEST(CAgentServiceTest, PluginThatThrowsInStartIsUnloadedAndTheAgentRuns) {
    RunningAgentFixture f;
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.AddPlugin(L"thrower", AGENT_FIXTURE_PLUGIN_THROWS_IN_START_FILE);
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();

    EXPECT_TRUE(f.journal.Has("FixturePluginThrowsInStart", "start"));
    EXPECT_TRUE(f.journal.Has("FixturePluginThrowsInStart", "destroy"));
    auto client = f.Client("G1");
    BasicProductArrayResponse products;
    ASSERT_EQ(SOAP_OK, client->listsInstalledProducts(products)) << RunningAgentFixture::FaultText(*client);
    ASSERT_NE(nullptr, products.return_.array);
    std::vector<uint32_t> ids;
    for (const BasicProduct& p : *products.return_.array) ids.push_back(p.product_id);
    EXPECT_EQ((std::vector<uint32_t>{3, 101}), ids);
    xsd__uint id = 0;
    EXPECT_EQ(SOAP_OK, client->alive(id));
    EXPECT_EQ(4711u, id);
}

// A failure anywhere in the start-up still takes every part down that was
// up, and reaches the service frame afterwards.
TEST(CAgentServiceTest, FailedStartUpRunsTheStopSequence) {
    const struct {
        const char* name;
        bool removeProgramFile;  // the registration cannot read the agent's version
        bool failQueueStart;     // the event queue fails to start (after registering)
        bool pluginsStarted;
        bool unregisters;
    } cases[] = {
        {"registration fails", true, false, false, false},
        {"event queue start fails", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningAgentFixture f;
        f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
        if (c.removeProgramFile) RemoveFile(f.env.install + L"/agent");
        RecordingEventQueue* queue = nullptr;
        RecordingTaskScheduler* scheduler = nullptr;
        f.Start([&](TestAgent& agent) {
            CAgentParts parts;
            parts.createEventQueue = [&](CAgent&, const std::wstring&) {
                auto made = std::make_unique<RecordingEventQueue>();
                made->failStart = c.failQueueStart;
                queue = made.get();
                return made;
            };
            parts.createTaskScheduler = [&](CAgent&) {
                auto made = std::make_unique<RecordingTaskScheduler>();
                scheduler = made.get();
                return made;
            };
            agent.SetParts(std::move(parts));
        });
        ASSERT_TRUE(WaitUntil([&] { return f.Ended(); })) << f.env.LogText();
        EXPECT_FALSE(f.Failure().empty());

        ASSERT_NE(nullptr, scheduler);
        EXPECT_EQ("stop", scheduler->Calls().back());
        ASSERT_NE(nullptr, queue);
        EXPECT_EQ("stop", queue->Calls().back());
        EXPECT_EQ(c.pluginsStarted, f.journal.Has("FixturePlugin", "stop -1"));
        EXPECT_TRUE(f.journal.Has("FixturePlugin", "destroy"));
        EXPECT_EQ(c.unregisters ? 1u : 0u, f.server.CallsOf("unregisterAgent").size());
        EXPECT_TRUE(f.LogHas("Stop soap server..."));
        EXPECT_TRUE(f.LogHas("Unload plugins..."));
        ASSERT_NE(nullptr, f.agent->GetPluginContainer());
        EXPECT_TRUE(f.agent->GetPluginContainer()->GetEntries().empty());
    }
}

TEST(CAgentServiceTest, UnreadableEventQueueLeavesTheAgentRunningWithoutOne) {
    RunningAgentFixture f;
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.Start([](TestAgent& agent) {
        CAgentParts parts;
        parts.createEventQueue = [](CAgent&, const std::wstring&) -> std::unique_ptr<IAgentEventQueue> {
            throw Exception(L"EventQueue.xml is malformed", 3);
        };
        agent.SetParts(std::move(parts));
    });
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    EXPECT_EQ(nullptr, f.agent->GetEventQueue());
    EXPECT_TRUE(f.LogHas("The event queue cannot be set up: EventQueue.xml is malformed"));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "start"));
}

TEST(CAgentServiceTest, FailedReRegistrationIsLoggedAndTriedAgain) {
    RunningAgentFixture f;
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    ASSERT_EQ(1u, f.server.Registrations().size());

    // Without the program file the registration cannot be filled in: it
    // throws inside the loop.
    const std::string program = ReadFileBytes(f.env.install + L"/agent");
    RemoveFile(f.env.install + L"/agent");
    f.agent->Resume();
    ASSERT_TRUE(WaitUntil([&] { return f.LogHas("The registration with the server failed"); })) << f.env.LogText();
    EXPECT_FALSE(f.Ended());

    // Once the cause is gone, a later tick registers.
    WriteFileAtomic(f.env.install + L"/agent", program);
    ASSERT_TRUE(WaitUntil([&] { return f.server.Registrations().size() == 2; })) << f.env.LogText();
    EXPECT_FALSE(f.Ended());
    f.Stop();
    EXPECT_TRUE(f.Failure().empty()) << f.Failure();
}

TEST(CAgentServiceTest, PauseUnregistersAndContinueRegistersOnce) {
    RunningAgentFixture f;
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();

    f.agent->Suspend();
    EXPECT_EQ((std::vector<std::string>{"unregisterAgent 4711"}), f.server.CallsOf("unregisterAgent"));
    EXPECT_TRUE(f.LogHas("Suspending operation"));
    f.agent->Resume();
    ASSERT_TRUE(WaitUntil([&] { return f.server.Registrations().size() == 2; }));
    // Many ticks later there is still only the one new registration.
    const size_t ticks = 30;
    for (size_t i = 0; i < ticks; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(2u, f.server.Registrations().size());
    EXPECT_EQ(2u, f.evhost.Sources().size());
}

TEST(CAgentServiceTest, PauseOfAnAgentWithoutIdCallsNoServer) {
    RunningAgentFixture f;
    f.config.saveToFile();
    TestAgent agent;
    ASSERT_TRUE(agent.OnInit(0, nullptr));
    agent.Suspend();
    EXPECT_TRUE(f.server.Calls().empty());
    EXPECT_TRUE(f.LogHas("Suspending operation"));
}

// The agent's tasks reach the server once, and only a successful upload is
// recorded as done.
TEST(CAgentServiceTest, TaskUploadIsRecordedOnlyAfterTheServerTookIt) {
    const struct {
        const char* name;
        bool withScheduler;
        bool serverFails;
        bool alreadySynced;
        size_t uploads;
        bool syncedAfter;
    } cases[] = {
        {"no scheduler in this version", false, false, false, 0, false},
        {"server takes the tasks", true, false, false, 1, true},
        {"server refuses the tasks", true, true, false, 1, false},
        {"uploaded before", true, false, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningAgentFixture f;
        if (c.alreadySynced) f.config.SetTasksServerSynced();
        if (c.serverFails) f.server.Script("notifyAgentTasks", FakeAnswer::ServerFault);
        f.Start([&](TestAgent& agent) {
            if (!c.withScheduler) return;
            CAgentParts parts;
            parts.createTaskScheduler = [](CAgent&) {
                auto scheduler = std::make_unique<RecordingTaskScheduler>();
                Task task;
                task.name = "scan";
                task.id = 7;
                scheduler->tasks.push_back(task);
                return scheduler;
            };
            agent.SetParts(std::move(parts));
        });
        ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
        EXPECT_EQ(c.uploads, f.server.CallsOf("notifyAgentTasks").size());
        if (c.uploads && !c.serverFails) {
            ASSERT_EQ(1u, f.server.receivedTasks.size());
            EXPECT_EQ("scan", f.server.receivedTasks[0].name);
        }
        AgentConfig saved(f.env.data + L"/agent.ini", true);
        EXPECT_EQ(c.syncedAfter, saved.IsTasksServerSynced());
        if (!c.withScheduler) {
            EXPECT_TRUE(f.LogHas("task scheduler is not available")) << f.env.LogText();
        }
    }
}

TEST(CAgentServiceTest, StopDuringTheRegistrationDelayEndsWithoutStartingParts) {
    RunningAgentFixture f;
    f.config.SetValue(AgentConfig::SECTION_GENERAL, L"registration_delay", L"100000");
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.Start();
    ASSERT_TRUE(WaitUntil([&] { return f.LogHas("Waiting 100000 seconds"); })) << f.env.LogText();
    f.Stop();
    EXPECT_TRUE(f.Failure().empty());
    EXPECT_TRUE(f.server.Calls().empty());
    EXPECT_TRUE(f.journal.Lines("FixturePlugin").empty());
    EXPECT_FALSE(f.LogHas("Unregister with Dxr..."));
}

TEST(CAgentServiceTest, PullModeRegistersWithoutBeingReachedAndSynchronizesOnTheFirstTick) {
    RunningAgentFixture f;
    f.config.SetPullModeEnabled(true);
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    EXPECT_EQ((std::vector<std::string>{"registerAgentNat"}), f.server.CallsOf("registerAgent"));
    ASSERT_TRUE(WaitUntil([&] { return f.LogHas(WideToUtf8(AgentMessage(1101) + AgentMessage(MSG_DONE))); }))
        << f.env.LogText();
    EXPECT_FALSE(f.Ended());
}

TEST(CAgentServiceTest, PushModeResetsTheTaskVersion) {
    RunningAgentFixture f;
    f.config.SetTasksVersion(12);
    f.Start();
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    AgentConfig saved(f.env.data + L"/agent.ini", true);
    EXPECT_EQ(0, saved.GetTasksVersion());
    EXPECT_TRUE(f.LogHas(WideToUtf8(AgentMessage(1099))));
}

TEST(CAgentServiceTest, InstallAndRemoval) {
    RunningAgentFixture f;
    f.config.SetVekId(4711);
    f.config.saveToFile();
    TestAgent agent;
    const std::wstring units = f.env.root + L"/units";
    agent.SetUnitDirectory(units);
    agent.Install(nullptr, nullptr, false);
    ASSERT_TRUE(FileExists(agent.GetUnitFilePath()));

    // Not while the agent runs: nothing is removed, the server is not told.
    {
        AppRunning running(agent.GetPidFilePath());
        ASSERT_TRUE(running.lock());
        try {
            agent.Uninstall();
            ADD_FAILURE() << "removed while running";
        } catch (const Exception& e) {
            EXPECT_EQ(AgentMessage(1121), e.text());
            EXPECT_EQ(-1, e.code());
        }
        EXPECT_TRUE(FileExists(agent.GetUnitFilePath()));
        EXPECT_TRUE(f.server.Calls().empty());
    }

    // The server learns that the agent has no products any more.
    agent.Uninstall();
    EXPECT_FALSE(FileExists(agent.GetUnitFilePath()));
    EXPECT_EQ((std::vector<std::string>{"notifyProductsChange 4711 "}), f.server.CallsOf("notifyProductsChange"));

    // An unreachable server does not stop the removal.
    agent.Install(nullptr, nullptr, false);
    f.config.SetServerUri(L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()));
    f.config.saveToFile();
    TestAgent unreachable;
    unreachable.SetUnitDirectory(units);
    unreachable.Uninstall();
    EXPECT_FALSE(FileExists(unreachable.GetUnitFilePath()));
}

TEST(CAgentSoapServerTest, SettingsFromAgentIni) {
    AgentTestEnvironment env;
    const struct {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> communication;
        std::string address;
        int sessions;
        bool ssl;
        std::wstring keyFile;  // below the install directory; empty: none
        std::string password;
        int requestTimeout = 10;
        int backlog = 1024;
    } cases[] = {
        {"defaults", {}, "0.0.0.0", 1000, true, L"", ""},
        {"empty ip, session count 0", {{L"ip", L""}, {L"session_count", L"0"}}, "0.0.0.0", 1000, true, L"", ""},
        {"given address, port, count, time-out and backlog",
         {{L"ip", L"127.0.0.1"},
          {L"port", L"7030"},
          {L"session_count", L"5"},
          {L"ssl_enable", L"false"},
          {L"request_timeout", L"3"},
          {L"listen_backlog", L"50"}},
         "127.0.0.1",
         5,
         false,
         L"",
         "",
         3,
         50},
        {"time-out and backlog 0",
         {{L"request_timeout", L"0"}, {L"listen_backlog", L"0"}},
         "0.0.0.0",
         1000,
         true,
         L"",
         ""},
        {"ssl with key",
         {{L"ssl_key_file", L"agent.pem"}, {L"ssl_key_password", L"pw"}},
         "0.0.0.0",
         1000,
         true,
         L"/ssl/agent.pem",
         "pw"},
        {"key file ignored without ssl",
         {{L"ssl_enable", L"false"}, {L"ssl_key_file", L"agent.pem"}, {L"ssl_key_password", L"pw"}},
         "0.0.0.0",
         1000,
         false,
         L"",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentConfig config(env.data + L"/" + Utf8ToWide(c.name) + L".ini", false);
        for (const auto& [key, value] : c.communication)
            config.SetValue(AgentConfig::SECTION_COMMUNICATION, key, value);
        const SoapSessionFactoryConfig settings = CAgent::MakeSoapServerSettings(config);
        EXPECT_EQ(c.address, settings.bindAddress);
        EXPECT_EQ(c.sessions, settings.sessionCount);
        EXPECT_EQ(c.ssl, settings.useSsl);
        EXPECT_EQ(c.keyFile.empty() ? std::string() : WideToUtf8(env.install + c.keyFile), settings.keyFile);
        EXPECT_EQ(c.password, settings.keyPassword);
        EXPECT_EQ(agent_namespaces, settings.namespaces);
        EXPECT_EQ(nullptr, settings.serve);
        EXPECT_EQ(&soap_serve_request, settings.serveRequest);
        EXPECT_EQ(c.requestTimeout, settings.requestTimeout);
        EXPECT_EQ(c.backlog, settings.backlog);
    }
    AgentConfig absolute(env.data + L"/absolute.ini", false);
    absolute.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_key_file", L"/etc/orlani/agent.pem");
    absolute.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_key_password", L"pw");
    EXPECT_EQ("/etc/orlani/agent.pem", CAgent::MakeSoapServerSettings(absolute).keyFile);
    AgentConfig ports(env.data + L"/port.ini", false);
    ports.SetPort(7030);
    EXPECT_EQ(7030, CAgent::MakeSoapServerSettings(ports).port);
}

// Events and states of a real plug-in take the callbacks through the service
// object: events to the queue (through the filter), states to the server.
TEST(CAgentServiceTest, PluginEventsReachTheQueueAndStatesTheServer) {
    RunningAgentFixture f;
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    RecordingEventQueue* queue = nullptr;
    f.Start([&](TestAgent& agent) {
        CAgentParts parts;
        parts.createEventQueue = [&](CAgent&, const std::wstring& file) {
            EXPECT_EQ(f.env.data + L"/EventQueue.xml", file);
            auto made = std::make_unique<RecordingEventQueue>();
            queue = made.get();
            return made;
        };
        agent.SetParts(std::move(parts));
    });
    ASSERT_TRUE(f.WaitRunning()) << f.Failure() << f.env.LogText();
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(4711u, queue->agentId.load());

    auto client = f.Client("G1");
    auto command = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& parameters) {
        return SendProductCommand(*client, 101, name, parameters);
    };
    // An info event is dropped (drop_events 1), a warning passes, and so
    // does an info event marked not to be dropped.
    ASSERT_EQ(SOAP_OK, command("raise-event", {{"level", "2"}, {"type", "11"}}));
    ASSERT_EQ(SOAP_OK, command("raise-event", {{"level", "1"}, {"type", "12"}, {"thread", "worker"}}));
    ASSERT_EQ(SOAP_OK, command("raise-event", {{"level", "2"}, {"type", "13"}, {"attribute", "2"}}));
    ASSERT_TRUE(WaitUntil([&] { return queue->Events().size() == 2; }));
    const std::vector<PluginEvent> events = queue->Events();
    std::vector<int32_t> types;
    for (const PluginEvent& e : events) types.push_back(e.eventType);
    std::sort(types.begin(), types.end());
    EXPECT_EQ((std::vector<int32_t>{12, 13}), types);

    // A changed state goes to the server as a whole status report.
    const size_t reports = f.server.StatusReportCount();
    ASSERT_EQ(SOAP_OK, command("set-status", {{"status", "5"}}));
    ASSERT_EQ(SOAP_OK, command("raise-status", {{"status", "5"}, {"thread", "worker"}}));
    ASSERT_TRUE(WaitUntil([&] { return f.server.StatusReportCount() > reports; }));
    bool seen = false;
    for (const ProductStatus& s : f.server.statusReports.back().first)
        seen = seen || (s.product_id == 101 && s.error_status == 5);
    EXPECT_TRUE(seen);
    f.Stop();
}

}  // namespace
