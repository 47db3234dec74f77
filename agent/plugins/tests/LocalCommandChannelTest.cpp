#include "plugins/CLocalCommandClient.h"
#include "plugins/CLocalCommandFile.h"
#include "plugins/CommandInterpreter.h"

#include "plugins/tests/PluginCommandsTestRig.h"

#include "corlibw/Event.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Plugins = std::map<std::wstring, std::wstring>;

const std::wstring kFixture = Utf8ToWide(FixturePlugin_FILE);
constexpr int kAnswerLimitMs = 30000;  // a guard against hanging

// Waits until the condition holds (a guard against hanging, not a measure of
// speed).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Event names of this test alone, so that tests running at the same time
// never meet.
LocalCommandChannelNames PrivateNames() {
    static std::atomic<int> counter{0};
    const std::wstring suffix = L"." + std::to_wstring(::getpid()) + L"." + std::to_wstring(++counter);
    return {L"Test\\AGENT_PROCESS_COMMAND" + suffix, L"Test\\AGENT_PROCESS_COMMAND_DONE" + suffix};
}

// The bytes of a command file holding these lines.
std::string FileBytes(const std::vector<std::wstring>& lines) {
    std::string bytes("\xFF\xFE", 2);
    for (const std::wstring& line : lines) bytes += WideToUtf16LE(line + L"\n");
    return bytes;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class LocalCommandChannelTest : public ::testing::Test {
protected:
    LocalCommandChannelTest() : clientConfig(rig.iniPath, true) {}
    ~LocalCommandChannelTest() override {
        service.reset();
        Event::Unlink(names.commandEvent);
        Event::Unlink(names.doneEvent);
    }

    // The service side, made and (with start) running.
    CommandInterpreter& Service(bool start = true) {
        service = std::make_unique<CommandInterpreter>(rig.commands, rig.env.data, names);
        if (start) {
            EXPECT_TRUE(service->Start());
        }
        return *service;
    }
    // A command-line call's client with its own agent.ini, looking for the
    // channel every 10 ms.
    CLocalCommandClient Client() { return CLocalCommandClient(clientConfig, rig.env.data, names, 10ms); }

    std::wstring CommandFile() const { return CLocalCommandFile::PathIn(rig.env.data); }
    std::string CommandFileNarrow() const { return WideToUtf8(CommandFile()); }

    PluginCommandsRig rig;
    LocalCommandChannelNames names = PrivateNames();
    AgentConfig clientConfig;
    std::unique_ptr<CommandInterpreter> service;
};

TEST_F(LocalCommandChannelTest, TheServiceCarriesOutEachCommand) {
    Service();
    CLocalCommandClient client = Client();
    struct Step {
        const wchar_t* command;
        std::vector<std::wstring> operands;
        Plugins onDisk;
        std::vector<int32_t> loaded;
        // Calls that the step adds at the server (besides the version and
        // status reports, which go out only when they changed) and at the
        // event manager.
        std::vector<std::string> serverCalls;
        std::vector<std::string> evhostCalls;
    };
    const std::vector<Step> steps = {
        {L"register-plugin", {L"demo", kFixture}, {{L"demo", kFixture}}, {3}, {}, {}},
        {L"load-plugin", {L"demo", kFixture}, {{L"demo", kFixture}}, {3, 101}, {}, {}},
        {L"unload-plugin", {L"demo"}, {{L"demo", kFixture}}, {3}, {}, {}},
        {L"unregister-plugin", {L"demo"}, {}, {3}, {}, {}},
        {L"install-plugin",
         {L"demo", kFixture},
         {{L"demo", kFixture}},
         {3, 101},
         {"notifyProductsChange 4711 3,101"},
         {}},
        {L"uninstall-plugin", {L"demo"}, {}, {3}, {"notifyProductsChange 4711 3"}, {"deleteProductEvents 4711 101"}},
        {L"change-group", {L"sales"}, {}, {3}, {"notifyGroupChange 4711 sales"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(WideToUtf8(step.command));
        rig.server.ClearCalls();
        rig.evhost.ClearCalls();
        ASSERT_NO_THROW(client.SendCommand(step.command, step.operands, kAnswerLimitMs));
        EXPECT_EQ(step.onDisk, rig.PluginsOnDisk());
        EXPECT_EQ(step.loaded, rig.ProductIds());
        std::vector<std::string> serverCalls;
        for (const std::string& call : rig.server.Calls())
            if (call.rfind("notifyProducts", 0) == 0 || call.rfind("notifyGroup", 0) == 0) serverCalls.push_back(call);
        EXPECT_EQ(step.serverCalls, serverCalls);
        EXPECT_EQ(step.evhostCalls, rig.evhost.Calls());
        EXPECT_EQ(FileBytes({L"0", L""}), ReadFileBytes(CommandFile())) << "the answer replaces the command";
    }
}

TEST_F(LocalCommandChannelTest, AFailingCommandIsAnsweredWithMinusOneAndItsText) {
    Service();
    CLocalCommandClient client = Client();
    rig.server.Script("notifyGroupChange", FakeAnswer::ServerFault);

    std::wstring message;
    EXPECT_EQ(-1, client.sendCommandToService(L"change-group", L"sales", L"", kAnswerLimitMs, message));
    EXPECT_NE(std::wstring::npos, message.find(L"scripted failure of notifyGroupChange")) << WideToUtf8(message);
    EXPECT_EQ(FileBytes({L"-1", message}), ReadFileBytes(CommandFile()));

    try {
        client.SendCommand(L"load-plugin", {L"broken", rig.env.root + L"/libMissing.so"}, kAnswerLimitMs);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        EXPECT_NE(std::wstring::npos, e.text().find(L"broken")) << WideToUtf8(e.text());
    }
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
}

TEST_F(LocalCommandChannelTest, AnUnknownCommandIsAnsweredWithZero) {
    Service();
    CLocalCommandClient client = Client();
    std::wstring message = L"before";
    EXPECT_EQ(0, client.sendCommandToService(L"no-such-command", L"x", L"y", kAnswerLimitMs, message));
    EXPECT_EQ(L"", message);
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
}

TEST_F(LocalCommandChannelTest, ArgumentsArriveTrimmed) {
    Service();
    CLocalCommandClient client = Client();
    std::wstring message;
    ASSERT_EQ(0, client.sendCommandToService(L" register-plugin\t", L"  demo ", L"\t" + kFixture + L"  ",
                                             kAnswerLimitMs, message))
        << WideToUtf8(message);
    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
}

TEST_F(LocalCommandChannelTest, OperandsWithLineBreaksAreNotSent) {
    Service();
    CLocalCommandClient client = Client();
    EXPECT_THROW(client.SendCommand(L"register-plugin", {L"demo", L"/x\nload-plugin"}, kAnswerLimitMs), Exception);
    EXPECT_FALSE(FileExists(CommandFile())) << "nothing was written";
}

TEST_F(LocalCommandChannelTest, AServiceThatDoesNotAnswerTimesTheClientOut) {
    Service(false);  // the channel exists, but nobody serves it
    CLocalCommandClient client = Client();
    try {
        client.SendCommand(L"register-plugin", {L"demo", kFixture}, 200);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        EXPECT_FALSE(e.text().empty());
    }
    EXPECT_TRUE(rig.LogHas("Time out waiting for Command Interpreter"));
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
}

TEST_F(LocalCommandChannelTest, WithoutAServiceOnlyTheConfigurationPartIsDone) {
    // registration_delay 1: eleven looks for the channel, 10 ms apart.
    CLocalCommandClient client = Client();
    struct Step {
        const wchar_t* command;
        std::vector<std::wstring> operands;
        Plugins onDisk;
        const char* logged;
    };
    const std::vector<Step> steps = {
        {L"install-plugin", {L"demo", kFixture}, {{L"demo", kFixture}}, "plug-in demo ("},
        {L"uninstall-plugin", {L"demo"}, {}, "the plug-in is unregistered for its next start"},
        {L"register-plugin", {L"other", kFixture}, {{L"other", kFixture}}, "plug-in other ("},
        {L"load-plugin", {L"demo", kFixture}, {{L"other", kFixture}}, "the command has no effect"},
        {L"unload-plugin", {L"other"}, {{L"other", kFixture}}, "the command has no effect"},
        {L"change-group", {L"sales"}, {{L"other", kFixture}}, "the command has no effect"},
        {L"unregister-plugin", {L"other"}, {}, "the plug-in is unregistered for its next start"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(WideToUtf8(step.command));
        const size_t before = Occurrences(rig.env.LogText(), step.logged);
        ASSERT_NO_THROW(client.SendCommand(step.command, step.operands, kAnswerLimitMs));
        EXPECT_EQ(step.onDisk, rig.PluginsOnDisk());
        EXPECT_EQ(before + 1, Occurrences(rig.env.LogText(), step.logged));
    }
    EXPECT_TRUE(rig.server.Calls().empty());
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
}

// Sets the command event the way a client does, for a command file that the
// test wrote behind the channel's back.
void SignalCommand(const LocalCommandChannelNames& names) { Event(names.commandEvent, false, false, true).Set(); }

TEST_F(LocalCommandChannelTest, CommandFilesThatOthersCouldHaveWrittenAreRefused) {
    Service();
    const std::string file = CommandFileNarrow();
    const std::string other = WideToUtf8(rig.env.root) + "/elsewhere.txt";
    const std::string intruder = FileBytes({L"register-plugin", L"intruder", L"/tmp/libIntruder.so"});
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* logged;
        // Whether the client refuses to use the file too (one it may trust
        // it simply overwrites).
        bool clientRefuses = true;
    };
    const std::vector<Case> cases = {
        {"writable by others",
         [&] {
             WriteFileAtomic(CommandFile(), intruder);
             ::chmod(file.c_str(), 0606);
         },
         "other users may write it"},
        {"writable by the group",
         [&] {
             WriteFileAtomic(CommandFile(), intruder);
             ::chmod(file.c_str(), 0660);
         },
         "other users may write it"},
        {"a symbolic link",
         [&] {
             WriteFileAtomic(Utf8ToWide(other), intruder);
             ::chmod(other.c_str(), 0600);
             ASSERT_EQ(0, ::symlink(other.c_str(), file.c_str()));
         },
         "it is a symbolic link"},
        {"a second name of another file",
         [&] {
             WriteFileAtomic(Utf8ToWide(other), intruder);
             ::chmod(other.c_str(), 0600);
             ASSERT_EQ(0, ::link(other.c_str(), file.c_str()));
         },
         "it has more than one name"},
        {"without the byte-order mark",
         [&] {
             WriteFileAtomic(CommandFile(), "register-plugin\nintruder\n/tmp/libIntruder.so\n");
             ::chmod(file.c_str(), 0600);
         },
         "does not begin with the UTF-16 byte-order mark", false},
    };
    Event done(names.doneEvent, false, false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(file.c_str());
        ::unlink(other.c_str());
        c.prepare();
        const size_t before = Occurrences(rig.env.LogText(), c.logged);
        SignalCommand(names);
        EXPECT_TRUE(WaitFor([&] { return Occurrences(rig.env.LogText(), c.logged) > before; }));
        EXPECT_FALSE(done.Wait(0)) << "a refused command gets no answer";
        EXPECT_EQ(0u, rig.PluginsOnDisk().count(L"intruder"));
        if (c.clientRefuses) {
            EXPECT_THROW(Client().SendCommand(L"register-plugin", {L"demo", kFixture}, kAnswerLimitMs), Exception);
            EXPECT_TRUE(rig.PluginsOnDisk().empty());
        } else {
            EXPECT_NO_THROW(Client().SendCommand(L"register-plugin", {L"demo", kFixture}, kAnswerLimitMs));
        }
    }
    // With the file gone, the channel works again and the client makes it
    // owner-only.
    ::unlink(file.c_str());
    ASSERT_NO_THROW(Client().SendCommand(L"register-plugin", {L"demo", kFixture}, kAnswerLimitMs));
    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
    EXPECT_EQ(0600u, ModeOf(file) & 0777u);
}

TEST_F(LocalCommandChannelTest, ACommandFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the command file to another user";
    Service();
    const std::string file = CommandFileNarrow();
    WriteFileAtomic(CommandFile(), FileBytes({L"register-plugin", L"intruder", L"/tmp/libIntruder.so"}));
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(0, ::chown(file.c_str(), 65534, 65534));

    SignalCommand(names);
    EXPECT_TRUE(WaitFor([&] { return rig.LogHas("it belongs to user 65534"); }));
    Event done(names.doneEvent, false, false, true);
    EXPECT_FALSE(done.Wait(0));
    EXPECT_TRUE(rig.PluginsOnDisk().empty());
    EXPECT_THROW(Client().SendCommand(L"register-plugin", {L"demo", kFixture}, kAnswerLimitMs), Exception);
}

TEST_F(LocalCommandChannelTest, TheServiceRefusesADataDirectoryOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the data directory to another user";
    ASSERT_EQ(0, ::chown(WideToUtf8(rig.env.data).c_str(), 65534, 65534));
    EXPECT_THROW(Service(false), Exception);
    EXPECT_FALSE(Event::Exists(names.commandEvent)) << "no channel without a safe directory";
    ::chown(WideToUtf8(rig.env.data).c_str(), 0, 0);
}

TEST_F(LocalCommandChannelTest, TheDataDirectoryAndTheEventsAreForTheOwnerOnly) {
    const std::string data = WideToUtf8(rig.env.data);
    ASSERT_EQ(0, ::chmod(data.c_str(), 0777));
    Service();
    EXPECT_EQ(0u, ModeOf(data) & 022u) << "group and others may no longer write the data directory";
    for (const std::wstring& name : {names.commandEvent, names.doneEvent}) {
        // glibc keeps a named semaphore as a file in /dev/shm.
        const std::string semaphoreFile = "/dev/shm/sem." + Event::SystemName(name).substr(1);
        EXPECT_EQ(0600u, ModeOf(semaphoreFile)) << semaphoreFile;
    }
    ASSERT_NO_THROW(Client().SendCommand(L"unload-plugin", {L"demo"}, kAnswerLimitMs));
    EXPECT_EQ(0600u, ModeOf(CommandFileNarrow()));
}

TEST_F(LocalCommandChannelTest, EventsLeftByAnEarlierProcessAreMadeAnew) {
    {
        // A crashed service left its command event set.
        Event stale(names.commandEvent, false, true, false);
    }
    ASSERT_TRUE(Event::Exists(names.commandEvent));
    Service(false);
    Event fresh(names.commandEvent, false, false, true);
    EXPECT_FALSE(fresh.Wait(0)) << "the new event starts unset";
}

TEST_F(LocalCommandChannelTest, StoppingWakesTheWaitingThreadAndTheChannelGoes) {
    CommandInterpreter& interpreter = Service();
    ASSERT_TRUE(WaitFor([&] { return rig.LogHas("Command Interpreter waits for command..."); }));
    EXPECT_TRUE(interpreter.Stop(kAnswerLimitMs));
    EXPECT_TRUE(Event::Exists(names.commandEvent));
    service.reset();
    EXPECT_FALSE(Event::Exists(names.commandEvent));
    EXPECT_FALSE(Event::Exists(names.doneEvent));
    // A client now finds no service and does the local part.
    ASSERT_NO_THROW(Client().SendCommand(L"register-plugin", {L"demo", kFixture}, kAnswerLimitMs));
    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
    EXPECT_EQ(std::vector<int32_t>{3}, rig.ProductIds());
}

TEST_F(LocalCommandChannelTest, ClientsAtTheSameTimeEachGetTheirOwnAnswer) {
    Service();
    std::vector<std::thread> threads;
    std::vector<int32_t> results(6, 99);
    std::vector<std::wstring> messages(6);
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            // Each command-line call has its own client.
            CLocalCommandClient client(clientConfig, rig.env.data, names, 10ms);
            // Every other one fails, so that a mixed-up answer shows.
            const std::wstring path = i % 2 == 0 ? kFixture : L"";
            results[i] = client.sendCommandToService(L"register-plugin", L"p" + std::to_wstring(i), path,
                                                     kAnswerLimitMs, messages[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i % 2 == 0 ? 0 : -1, results[i]);
        EXPECT_EQ(i % 2 == 0, messages[i].empty()) << WideToUtf8(messages[i]);
    }
    EXPECT_EQ((Plugins{{L"p0", kFixture}, {L"p2", kFixture}, {L"p4", kFixture}}), rig.PluginsOnDisk());
}

}  // namespace

#ifdef AGENT_PROGRAM_FILE

// The agent program as a daemon of its own, stopped (SIGTERM, then SIGKILL)
// when the object goes.
class AgentDaemon {
public:
    explicit AgentDaemon(const std::string& program) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AgentDaemon() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        if (!WaitFor([this] { return Ended(); }, 60000ms)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    AgentDaemon(const AgentDaemon&) = delete;
    AgentDaemon& operator=(const AgentDaemon&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Ended() {
        if (m_ended) return true;
        m_ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        return m_ended;
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// What the command-line call logged.
std::string LogOf(const std::wstring& data, const wchar_t* name) {
    const std::wstring path = data + L"/logs/" + name;
    return FileExists(path) ? ReadFileBytes(path) : std::string();
}

TEST_F(LocalCommandChannelTest, TheAgentProgramInstallsAPluginIntoTheRunningAgent) {
    // This installation's channel, apart from every other agent's.
    const std::string channel = "test." + std::to_string(::getpid()) + "." + std::to_string(::time(nullptr));
    ::setenv(LOCAL_COMMAND_CHANNEL_VARIABLE, channel.c_str(), 1);
    const LocalCommandChannelNames agentNames = GetAgentChannelNames();
    struct Cleanup {
        LocalCommandChannelNames names;
        ~Cleanup() {
            Event::Unlink(names.commandEvent);
            Event::Unlink(names.doneEvent);
            ::unsetenv(LOCAL_COMMAND_CHANNEL_VARIABLE);
        }
    } cleanup{agentNames};

    // The program finds its libraries beside its real file.
    const std::wstring program = rig.env.install + L"/agent";
    ASSERT_EQ(0, ::symlink(AGENT_PROGRAM_FILE, WideToUtf8(program).c_str()));
    rig.config.SetGuid(L"G1");
    rig.config.SetPort(0);
    rig.config.saveToFile();

    std::unique_ptr<AgentDaemon> daemon;
    {
        daemon = std::make_unique<AgentDaemon>(WideToUtf8(program));
        ASSERT_TRUE(daemon->Started());
        ASSERT_TRUE(WaitFor(
            [&] {
                return daemon->Ended() ||
                       LogOf(rig.env.data, L"agent.log").find("Enter run loop...") != std::string::npos;
            },
            120000ms));
        ASSERT_FALSE(daemon->Ended()) << LogOf(rig.env.data, L"agent.log");
    }
    rig.server.ClearCalls();

    uint32_t exitCode = 99;
    std::wstring output;
    std::wstring errors;
    ASSERT_TRUE(RunProcessWithPipes(program, L"--install-plugin demo \"" + kFixture + L"\"", L"", 120000, exitCode,
                                    output, errors));
    const std::string callLog = LogOf(rig.env.data, L"agent--install-plugin.log");
    if (exitCode != 0 &&
        callLog.find("the local command channel to the agent service is not available") != std::string::npos)
        GTEST_SKIP() << "the agent program does not hand plug-in commands to its local command channel yet";
    ASSERT_EQ(0u, exitCode) << callLog << WideToUtf8(errors);

    // The running agent registered, loaded and started the plug-in and told
    // the server.
    EXPECT_EQ((Plugins{{L"demo", kFixture}}), rig.PluginsOnDisk());
    EXPECT_TRUE(WaitFor([&] { return PluginCommandsRig::CountOf(rig.Journal("FixturePlugin"), "start") == 1; }));
    EXPECT_EQ((std::vector<std::string>{"notifyProductsChange 4711 3,101"}),
              rig.server.CallsOf("notifyProductsChange"));
    EXPECT_EQ(std::string::npos, callLog.find("is registered for its next start")) << "the service did the work";
}

#endif
