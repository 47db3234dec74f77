// The real agent program, started by the test in a hermetic installation on
// a free port: its status verb, its registration with a fake server after the
// registration delay, a served call, and its end on SIGTERM with the stop
// sequence in its log.

#include "plugins/CEventQueue.h"
#include "core/tests/CAgentTestSupport.h"

#include "KvLoopback.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef AGENT_FIXTURE_PLUGIN_FILE
#error "AGENT_FIXTURE_PLUGIN_FILE must name the fixture plug-in"
#endif

namespace {

// Starts the agent program with the arguments (the environment of the test,
// ORLANI_REGISTRY included); its output goes to the file.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
    std::vector<std::string> texts = {AGENT_PROGRAM_FILE};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the child's end up to the limit; its exit status, or -1 when it
// did not end (it is then killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int RunAgent(const std::vector<std::string>& arguments, const std::string& output) {
    const pid_t pid = Spawn(arguments, output);
    return pid > 0 ? WaitExit(pid) : -1;
}

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort() { return ClosedLoopbackPort(); }

TEST(AgentProgramTest, RunsRegistersServesAndStopsOnSigterm) {
    RunningAgentFixture f;  // installation, fakes and agent.ini; its service object is not used
    const std::string output = WideToUtf8(f.env.root) + "/agent.out";
    const int port = FreePort();
    ASSERT_NE(0, port);
    f.config.SetPort(port);
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.config.SetValue(AgentConfig::SECTION_GENERAL, L"log_level", L"trace");
    f.config.saveToFile();

    EXPECT_NE(0, RunAgent({"--checkstatus"}, output));

    const pid_t agent = Spawn({}, output);
    ASSERT_GT(agent, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{agent};

    // After the registration delay (1 s) it registers with the fake server,
    // announcing the port of agent.ini.
    ASSERT_TRUE(WaitUntil([&] { return !f.server.Registrations().empty(); }))
        << ReadFileBytes(Utf8ToWide(output)) << ReadFileBytes(f.env.data + L"/logs/agent.log");
    const EntityInfo registration = f.server.Registrations().front();
    EXPECT_EQ(port, registration.port);
    EXPECT_EQ("G1", registration.guid);
    EXPECT_EQ((std::vector<uint32_t>{3, 101}),
              std::vector<uint32_t>(registration.product_ids.begin(), registration.product_ids.end()));
    ASSERT_TRUE(WaitUntil([&] { return !f.evhost.Sources().empty(); }));

    EXPECT_EQ(0, RunAgent({"--checkstatus"}, output));

    EnterpriseAgent client(agent_namespaces);
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
    client.endpoint = endpoint.c_str();
    client.SetUserData("G1");
    xsd__uint id = 0;
    ASSERT_TRUE(WaitUntil([&] { return client.alive(id) == SOAP_OK; }));
    EXPECT_EQ(4711u, id);
    xsd__uint version = 0;
    client.SetUserData(nullptr);
    EXPECT_EQ(SOAP_OK, client.getInterfaceVersion(version));
    EXPECT_EQ(2100u, version);

    // The agent answers its server before its start-up is through; the stop
    // is asked for from its run loop.
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFileBytes(f.env.data + L"/logs/agent.log").find("Enter run loop...") != std::string::npos;
    })) << ReadFileBytes(f.env.data + L"/logs/agent.log");
    const auto stopAsked = std::chrono::steady_clock::now();
    ASSERT_EQ(0, kill(agent, SIGTERM));
    const int exitCode = WaitExit(agent);
    const auto stopTook =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAsked);
    reaper.pid = -1;
    EXPECT_EQ(0, exitCode) << ReadFileBytes(Utf8ToWide(output));
    ::testing::Test::RecordProperty("stop_ms", static_cast<int>(stopTook.count()));
    std::printf("the agent ended %lld ms after SIGTERM\n", static_cast<long long>(stopTook.count()));

    const std::string log = ReadFileBytes(f.env.data + L"/logs/agent.log");
    size_t at = 0;
    for (const char* step :
         {"Enter run loop...", "asked to stop (signal 15)", "Leave run loop...", "Clean up...", "Stop plugins...",
          "Unregister with Dxr...", "Stop soap server...", "Unload plugins...", "service was stopped"}) {
        const size_t found = log.find(step, at);
        EXPECT_NE(std::string::npos, found) << step << "\n" << log;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ((std::vector<std::string>{"unregisterAgent 4711"}), f.server.CallsOf("unregisterAgent"));
    EXPECT_TRUE(f.journal.Has("FixturePlugin", "stop -1"));
    EXPECT_NE(0, RunAgent({"--checkstatus"}, output));
}

TEST(AgentProgramTest, EndsWithAnErrorWhenItsPortIsTaken) {
    RunningAgentFixture f;
    const std::string output = WideToUtf8(f.env.root) + "/agent.out";
    int taken = 0;
    const int holder = kvtest::ListenOnLoopback(taken, 1);
    ASSERT_GE(holder, 0);
    f.config.SetPort(taken);
    f.config.saveToFile();

    const int exitCode = RunAgent({}, output);
    ::close(holder);
    EXPECT_NE(0, exitCode) << ReadFileBytes(Utf8ToWide(output));
    const std::string log = ReadFileBytes(f.env.data + L"/logs/agent.log");
    EXPECT_NE(std::string::npos, log.find("Cannot listen on 127.0.0.1 port " + std::to_string(taken))) << log;
    EXPECT_EQ(std::string::npos, log.find("SOAP server listening")) << log;
    // It never told the server about a port that nothing serves.
    EXPECT_TRUE(f.server.Registrations().empty());
    EXPECT_NE(0, RunAgent({"--checkstatus"}, output));
}

TEST(AgentProgramTest, EndsWithAnErrorWhenSslIsOnWithoutAUsableKey) {
    struct Case {
        const char* name;
        std::wstring keyFile;
        std::string logged;
    } cases[] = {
        {"no key file named", L"", "communication/ssl_key_file names no key file"},
        {"a key file that is not there", L"/nonexistent/agent.pem",
         "The SSL key file /nonexistent/agent.pem cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningAgentFixture f;
        const std::string output = WideToUtf8(f.env.root) + "/agent.out";
        f.config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_enable", L"true");
        f.config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_key_file", c.keyFile);
        f.config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_key_password", L"pw");
        f.config.saveToFile();
        EXPECT_NE(0, RunAgent({}, output)) << ReadFileBytes(Utf8ToWide(output));
        const std::string log = ReadFileBytes(f.env.data + L"/logs/agent.log");
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        EXPECT_EQ(std::string::npos, log.find("SOAP server listening")) << log;
        EXPECT_TRUE(f.server.Registrations().empty());
    }
}

// How often text occurs in the file (0 when there is no file).
size_t CountInFile(const std::wstring& path, const std::string& text) {
    if (!FileExists(path)) return 0;
    const std::string content = ReadFileBytes(path);
    size_t count = 0;
    for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++count;
    return count;
}

// Events that the event manager could not take survive a kill of the agent
// (EventQueue.xml is kept up to date while the agent runs) and are delivered
// once after the restart, none of them twice.
TEST(AgentProgramTest, QueuedEventsSurviveAKillAndAreDeliveredOnce) {
    RunningAgentFixture f;  // installation, fakes and agent.ini; its service object is not used
    const std::string output = WideToUtf8(f.env.root) + "/agent.out";
    const std::wstring queueFile = f.env.data + L"/EventQueue.xml";
    const std::wstring agentLog = f.env.data + L"/logs/agent.log";
    const int port = FreePort();
    ASSERT_NE(0, port);
    f.config.SetPort(port);
    f.AddPlugin(L"fixture", AGENT_FIXTURE_PLUGIN_FILE);
    f.config.SetValue(AgentConfig::SECTION_GENERAL, L"events_commit_interval", L"1");
    f.config.SetValue(AgentConfig::SECTION_GENERAL, L"log_level", L"trace");
    // The event manager is down: nothing listens where agent.ini points.
    f.config.SetEvhostUri(L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()));
    f.config.saveToFile();

    struct Reaper {
        pid_t pid = -1;
        ~Reaper() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper;
    const auto raiseEvent = [&](const std::string& text) {
        EnterpriseAgent client(agent_namespaces);
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(port);
        client.endpoint = endpoint.c_str();
        client.SetUserData("G1");
        const int rc = SendProductCommand(client, 101, "raise-event", {{"msg", text}, {"level", "1"}});
        EXPECT_EQ(SOAP_OK, rc) << (soap_fault_string(client.soap) ? soap_fault_string(client.soap) : "");
        return rc == SOAP_OK;
    };

    reaper.pid = Spawn({}, output);
    ASSERT_GT(reaper.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return !f.server.Registrations().empty(); })) << ReadFileBytes(Utf8ToWide(output));
    // Its start-up after the registration (the event manager refused, the
    // versions, statuses and tasks sent) takes long under a sanitizer on a
    // loaded machine.
    ASSERT_TRUE(WaitUntil([&] { return CountInFile(agentLog, "Enter run loop...") == 1u; }, std::chrono::seconds(90)))
        << ReadFileBytes(agentLog);
    for (const char* text : {"queued-1", "queued-2", "queued-3"}) ASSERT_TRUE(raiseEvent(text));
    // The files hold the three (EventQueue.xml and its journal), and the
    // agent has tried to send them.
    const auto keptMessages = [&] {
        std::vector<std::string> messages;
        for (const RepEntEvent& event : CEventQueue::ReadKeptEvents(queueFile)) messages.push_back(event.msg);
        return messages;
    };
    const std::vector<std::string> queued = {"queued-1", "queued-2", "queued-3"};
    ASSERT_TRUE(WaitUntil([&] {
        return keptMessages() == queued &&
               CountInFile(agentLog, "The events could not be sent to the event manager; 3 events") >= 1u;
    })) << ReadFileBytes(agentLog);

    ASSERT_EQ(0, kill(reaper.pid, SIGKILL));
    EXPECT_EQ(128 + SIGKILL, WaitExit(reaper.pid));
    reaper.pid = -1;
    EXPECT_TRUE(f.evhost.DeliveredBatches().empty());
    EXPECT_EQ(queued, keptMessages());

    // What a kill in the middle of a file replacement leaves: the agent's
    // own temporary files go at the next start, anything else stays.
    const std::wstring data = f.env.data + L"/";
    const std::vector<std::wstring> stale = {L"tasks.eag.Xy12Ab", L"agent.ini.q9RT0z",
                                             L"EventQueue.xml.tmp999999999_0_1"};
    const std::vector<std::wstring> kept = {L"tasks.eag.backup", L"other.Xy12Ab", L"tasks.eag.Xy12Ab.keep"};
    for (const std::wstring& name : stale) WriteFileAtomic(data + name, "left behind");
    for (const std::wstring& name : kept) WriteFileAtomic(data + name, "mine");

    // Restarted with the event manager up.
    {
        AgentConfig saved(f.env.data + L"/agent.ini", true);
        saved.SetEvhostUri(f.evhostPeer.endpoint());
        saved.saveToFile();
    }
    const size_t registrations = f.server.Registrations().size();
    reaper.pid = Spawn({}, output);
    ASSERT_GT(reaper.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return f.server.Registrations().size() > registrations; }))
        << ReadFileBytes(Utf8ToWide(output));
    // The log file begins anew with each start.
    ASSERT_TRUE(WaitUntil([&] { return CountInFile(agentLog, "Enter run loop...") == 1u; })) << ReadFileBytes(agentLog);
    for (const std::wstring& name : stale) EXPECT_FALSE(FileExists(data + name)) << WideToUtf8(name);
    for (const std::wstring& name : kept) EXPECT_TRUE(FileExists(data + name)) << WideToUtf8(name);
    EXPECT_EQ(1u, CountInFile(agentLog + L".1", "Enter run loop..."));  // the killed run's log is kept
    ASSERT_TRUE(WaitUntil([&] { return !f.evhost.DeliveredBatches().empty(); })) << ReadFileBytes(agentLog);
    ASSERT_TRUE(WaitUntil([&] { return !FileExists(queueFile) && keptMessages().empty(); })) << ReadFileBytes(agentLog);
    // One event more, sent at a later interval: by then a second delivery of
    // the kept events would have happened.
    ASSERT_TRUE(raiseEvent("after-restart"));
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& batch : f.evhost.DeliveredBatches())
            if (std::find(batch.begin(), batch.end(), "after-restart") != batch.end()) return true;
        return false;
    })) << ReadFileBytes(agentLog);

    ASSERT_EQ(0, kill(reaper.pid, SIGTERM));
    EXPECT_EQ(0, WaitExit(reaper.pid)) << ReadFileBytes(Utf8ToWide(output));
    reaper.pid = -1;
    std::vector<std::string> delivered;
    for (const auto& batch : f.evhost.DeliveredBatches()) delivered.insert(delivered.end(), batch.begin(), batch.end());
    EXPECT_EQ((std::vector<std::string>{"queued-1", "queued-2", "queued-3", "after-restart"}), delivered);
    EXPECT_EQ((std::vector<std::string>{"queued-1", "queued-2", "queued-3"}), f.evhost.DeliveredBatches().front());
    // Everything was delivered: the stop leaves no file behind.
    EXPECT_FALSE(FileExists(queueFile));
}

TEST(AgentProgramTest, OptionsWriteAgentIni) {
    AgentTestEnvironment env;
    const std::string output = WideToUtf8(env.root) + "/agent.out";
    ASSERT_EQ(0, RunAgent({"--agent_port=7030", "--server_uri=http://127.0.0.1:7000", "--guid=G1",
                           "--setpullmodeenable=false"},
                          output))
        << ReadFileBytes(Utf8ToWide(output));
    AgentConfig saved(env.data + L"/agent.ini", true);
    EXPECT_EQ(7030, saved.GetPort());
    EXPECT_EQ(L"G1", saved.GetGuid());
    EXPECT_FALSE(saved.IsPullModeEnabled());
    EXPECT_EQ(L"127.0.0.1:7000", saved.GetServerUri().substr(saved.GetServerUri().find(L"://") + 3));
}

}  // namespace
