// allup and alldown against the real event manager. The server directory
// holds a link to the evhost program of this build, so the utilities run it
// by the path they build from the registry; the event manager has a data
// directory, a database and a port of its own. The server and the update
// mirror are copies of the test daemon, or missing where a case says so.

#ifdef KV_EVHOST_PROGRAM

#include "CEvhostTestInstance.h"
#include "CTestTempDir.h"
#include "EnterpriseEvhost.h"
#include "KvLoopback.h"
#include "KvPidFile.h"
#include "StartStopTestSupport.h"
#include "corlibw/AppRunning.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kAllUp = ALLUP_PROGRAM;
const std::string kAllDown = ALLDOWN_PROGRAM;
const std::string kEvhost = KV_EVHOST_PROGRAM;
const std::string kStandIn = STARTSTOP_TEST_DAEMON;

// A socket that listens on a loopback port, so that nobody else can.
class CPortHolder {
public:
    CPortHolder() : m_fd(kvtest::ListenOnLoopback(m_port, 1)) {
        if (m_fd < 0) throw std::runtime_error("no port to hold");
    }
    ~CPortHolder() { ::close(m_fd); }
    CPortHolder(const CPortHolder&) = delete;
    CPortHolder& operator=(const CPortHolder&) = delete;
    int Port() const { return m_port; }

private:
    int m_port = 0;
    int m_fd = -1;
};

using startstoptest::RunTool;
using startstoptest::ToolResult;

class StartStopWithEvhost : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks in every directory: the paths reach the programs unquoted.
        serverDir = root + "/server dir";
        serverData = root + "/server data";
        evhostData = root + "/evhost data";
        fs::create_directories(serverDir);
        evhost.emplace(evhostData, root + "/registry.ini");
        fs::create_symlink(kEvhost, EvhostPath());
        for (const std::string name : {"talvos", "gux"}) fs::copy_file(kStandIn, Path(name));
        WriteRegistry(fs::path(kEvhost).parent_path().string());
        setenv("ORLANI_REGISTRY", evhost->Registry().c_str(), 1);
        setenv("ORLANI_SYSTEMD_UNIT_DIR", (root + "/units").c_str(), 1);
        evhost->ChoosePort();
    }

    void TearDown() override {
        // Whatever a case left running, also when it failed half-way.
        if (evhost) evhost->Stop();
        StopStandIns();
        unsetenv("ORLANI_REGISTRY");
        unsetenv("ORLANI_SYSTEMD_UNIT_DIR");
    }

    void StopStandIns() const {
        for (const std::string name : {"talvos", "gux"}) kvtest::StopByPidFile(StandInPidFile(name));
    }

    // The event manager's key names its install directory (its message
    // file) and its data directory; the product key names the server
    // directory for the utilities.
    void WriteRegistry(const std::string& evhostInstall) const {
        evhost->WriteRegistry(evhostInstall, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                                             "ServerPath=" +
                                                 serverDir + "\n" + "ServerDataPath=" + serverData + "\n");
    }

    std::string Path(const std::string& name) const { return serverDir + "/" + name; }
    std::string EvhostPath() const { return Path("evhost"); }
    std::wstring StandInPidFile(const std::string& name) const {
        return startstoptest::TestDaemonPidFile(serverDir, name);
    }
    bool EvhostRuns() const { return evhost->Runs(); }
    pid_t EvhostPid() const { return evhost->RunningPid(); }
    bool StandInRuns(const std::string& name) const { return AppRunning::isRunning(StandInPidFile(name)); }

    // The server time that Evhost:registerSource answers; none when the call
    // fails.
    std::optional<int64_t> RegisterSource() const {
        EnterpriseEvhost client(server_namespaces);
        if (!client.soap || KvSoapInitContext(client.soap) != SOAP_OK) return std::nullopt;
        soap_set_namespaces(client.soap, server_namespaces);
        const std::string endpoint = evhost->Endpoint();
        client.endpoint = endpoint.c_str();
        EntityInfo source;
        source.id = 41;
        source.type = 1;
        source.name = "agent";
        source.version = "6.0.0.0";
        source.display_name = "start-stop test";
        source.guid = "{start-stop-test}";
        source.host = "localhost";
        source.ip = "127.0.0.1";
        source.port = 0;
        source.os_id = 0;
        source.connect_time = 0;
        xsd__long serverTime = 0;
        if (client.registerSource(&source, serverTime) != SOAP_OK) return std::nullopt;
        return serverTime;
    }

    // The event manager runs, accepts on its port and answers a call with
    // the current time.
    void ExpectEvhostServes() const {
        ASSERT_TRUE(evhost->WaitUntilServing()) << EvhostLog();
        const int64_t before = std::time(nullptr);
        const auto serverTime = RegisterSource();
        const int64_t after = std::time(nullptr);
        ASSERT_TRUE(serverTime.has_value()) << EvhostLog();
        EXPECT_GE(*serverTime, before - 1);
        EXPECT_LE(*serverTime, after + 1);
    }

    void ExpectEvhostStopped() const {
        EXPECT_TRUE(evhost->WaitUntilEnds());
        EXPECT_EQ(EvhostPid(), 0);
        EXPECT_FALSE(evhost->Accepts()) << "the port is still open";
    }

    // Starts the event manager through its own service frame, outside the
    // utilities; once more on another port when the chosen one was taken
    // meanwhile.
    void StartEvhostDirectly() {
        // What the start verb answers is not what this waits for: the daemon
        // serving is.
        ASSERT_TRUE(evhost->StartUntilServing([&] {
            RunProcess(Utf8ToWide(EvhostPath()), L" --start", -1);
            return 0;
        })) << EvhostLog();
    }

    // Runs allup until the event manager it starts gets its port (another
    // process may take the chosen port between the choice and the bind; the
    // run is then repeated from a clean state on another port). Whether it
    // came up is for the case to check.
    ToolResult AllUpStartingEvhost() {
        ToolResult result;
        bool again = false;
        (void)evhost->StartUntilServing([&] {
            if (again) {
                StopStandIns();
                fs::remove(serverDir + "/journal");
                fs::remove(serverData + "/logs/allup.log");
            }
            again = true;
            result = RunTool(kAllUp);
            return 0;
        });
        return result;
    }

    std::string EvhostLog() const {
        return "evhost.log:\n" + kvtest::ReadTextFile(evhostData + "/logs/evhost.log") + "\nevhost--start.log:\n" +
               kvtest::ReadTextFile(evhostData + "/logs/evhost--start.log");
    }

    // The verbs the stand-ins were called with, in order (their own "run"
    // lines left out). The event manager writes no journal.
    std::vector<std::string> Journal() const { return startstoptest::ReadJournal(serverDir); }
    void ClearJournal() { fs::remove(serverDir + "/journal"); }

    // The event manager's own log of a command-line run ("--start" gives
    // "evhost--start.log"): proof that the verb reached the real program.
    bool EvhostRanVerb(const std::string& verb) const {
        return fs::exists(evhostData + "/logs/evhost" + verb + ".log");
    }

    CTestTempDir m_root{"startstop-evhost"};
    std::string root = m_root.Path();
    std::string serverDir, serverData, evhostData;
    std::optional<CEvhostTestInstance> evhost;
};

TEST_F(StartStopWithEvhost, AllUpStartsAStoppedEventManager) {
    ASSERT_EQ(RunProcess(Utf8ToWide(EvhostPath()), L" --checkstatus", -1), 1);
    fs::remove(evhostData + "/logs/evhost--checkstatus.log");

    const auto result = AllUpStartingEvhost();
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    ExpectEvhostServes();
    EXPECT_TRUE(EvhostRanVerb("--checkstatus"));
    EXPECT_TRUE(EvhostRanVerb("--start"));
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"talvos --checkstatus", "talvos --start", "gux --checkstatus", "gux --start"}));
    EXPECT_TRUE(StandInRuns("talvos"));
    EXPECT_TRUE(StandInRuns("gux"));
    const std::string log = kvtest::ReadTextFile(serverData + "/logs/allup.log");
    EXPECT_NE(log.find("Restarting " + EvhostPath()), std::string::npos) << log;
    EXPECT_NE(log.find("Finished restarting " + EvhostPath()), std::string::npos) << log;
    EXPECT_EQ(log.find("already running"), std::string::npos) << log;
}

TEST_F(StartStopWithEvhost, AllUpLeavesARunningEventManager) {
    StartEvhostDirectly();
    const pid_t pid = EvhostPid();
    ASSERT_GT(pid, 0);
    fs::remove(evhostData + "/logs/evhost--start.log");

    const auto result = RunTool(kAllUp);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(EvhostPid(), pid) << "the running event manager was replaced";
    ExpectEvhostServes();
    EXPECT_FALSE(EvhostRanVerb("--start"));
    const std::string log = kvtest::ReadTextFile(serverData + "/logs/allup.log");
    EXPECT_NE(log.find("Application " + EvhostPath() + " already running"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting " + EvhostPath()), std::string::npos) << log;
    EXPECT_NE(log.find("Finished restarting " + Path("talvos")), std::string::npos) << log;

    // Everything runs now: a second allup only checks.
    ClearJournal();
    const auto again = RunTool(kAllUp);
    EXPECT_EQ(again.exitCode, 0u) << again.errors;
    EXPECT_EQ(EvhostPid(), pid);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"talvos --checkstatus", "gux --checkstatus"}));
}

TEST_F(StartStopWithEvhost, AllDownStopsTheEventManagerWhetherItRunsOrNot) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        if (running) {
            StartEvhostDirectly();
            ASSERT_TRUE(EvhostRuns());
        }
        fs::remove(evhostData + "/logs/evhost--stop.log");
        ClearJournal();
        const auto result = RunTool(kAllDown);
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        ExpectEvhostStopped();
        EXPECT_TRUE(EvhostRanVerb("--stop"));
        EXPECT_EQ(Journal(), (std::vector<std::string>{"talvos --stop", "gux --stop"}));
        EXPECT_EQ(RunProcess(Utf8ToWide(EvhostPath()), L" --checkstatus", -1), 1);
        const std::string log = kvtest::ReadTextFile(serverData + "/logs/alldown.log");
        const size_t stopping = log.rfind("Stopping " + EvhostPath());
        const size_t finished = log.rfind("Finished stopping " + EvhostPath());
        const size_t next = log.rfind("Stopping " + Path("talvos"));
        ASSERT_NE(stopping, std::string::npos) << log;
        ASSERT_NE(finished, std::string::npos) << log;
        EXPECT_LT(stopping, finished) << log;
        EXPECT_LT(finished, next) << log;
    }
}

TEST_F(StartStopWithEvhost, AllUpThenAllDown) {
    const auto up = AllUpStartingEvhost();
    EXPECT_EQ(up.exitCode, 0u) << up.errors;
    ExpectEvhostServes();
    const auto down = RunTool(kAllDown);
    EXPECT_EQ(down.exitCode, 0u) << down.errors;
    ExpectEvhostStopped();
    EXPECT_FALSE(StandInRuns("talvos"));
    EXPECT_FALSE(StandInRuns("gux"));
}

// A later program that cannot be started ends the run with exit code 255;
// what was done to the event manager before stays done.
TEST_F(StartStopWithEvhost, MissingProgramAfterTheEventManager) {
    struct Case {
        const char* name;
        std::string program;
        std::set<std::string> missing;
        bool evhostRunsBefore;
        bool evhostRunsAfter;
        std::vector<std::string> journal;
        std::string failing;  // the program named in the failure
        std::string log;
    };
    const std::vector<Case> cases = {
        {"allup without the update mirror",
         kAllUp,
         {"gux"},
         false,
         true,
         {"talvos --checkstatus", "talvos --start"},
         "gux",
         "allup.log"},
        {"allup without server and update mirror", kAllUp, {"talvos", "gux"}, false, true, {}, "talvos", "allup.log"},
        {"alldown without the server", kAllDown, {"talvos"}, true, false, {}, "talvos", "alldown.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : c.missing) fs::rename(Path(name), Path(name) + ".away");
        if (c.evhostRunsBefore) StartEvhostDirectly();
        ClearJournal();
        fs::remove(serverData + "/logs/" + c.log);

        const auto result = c.program == kAllUp ? AllUpStartingEvhost() : RunTool(c.program);
        EXPECT_EQ(result.exitCode, 255u) << result.errors;
        if (c.evhostRunsAfter)
            ExpectEvhostServes();
        else
            ExpectEvhostStopped();
        EXPECT_EQ(Journal(), c.journal);
        const std::string log = kvtest::ReadTextFile(serverData + "/logs/" + c.log);
        EXPECT_NE(log.find("critical Exception: Application " + Path(c.failing) +
                           " couldn't be started. Make sure the filename is correct."),
                  std::string::npos)
            << log;

        for (const auto& name : c.missing) fs::rename(Path(name) + ".away", Path(name));
        evhost->Stop();
        StopStandIns();
    }
}

// An event manager that cannot run is not running for allup: it checks,
// tries to start it and goes on with the others, exit code 0.
TEST_F(StartStopWithEvhost, AllUpGoesOnPastAnEventManagerThatCannotRun) {
    CPortHolder holder;
    struct Case {
        const char* name;
        std::string evhostInstall;  // the event manager's install directory
        int port;                   // 0: a free one
        int checkStatus;            // what evhost --checkstatus answers
    };
    const std::vector<Case> cases = {
        {"its message file is missing", root + "/no install", 0, 2},
        {"its port is taken", fs::path(kEvhost).parent_path().string(), holder.Port(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegistry(c.evhostInstall);
        evhost->ChoosePort(c.port);
        EXPECT_EQ(RunProcess(Utf8ToWide(EvhostPath()), L" --checkstatus", -1), c.checkStatus);
        ClearJournal();
        fs::remove(serverData + "/logs/allup.log");

        const auto result = RunTool(kAllUp);
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        EXPECT_TRUE(evhost->WaitUntilEnds());
        EXPECT_EQ(Journal(), (std::vector<std::string>{"talvos --checkstatus", "talvos --start", "gux --checkstatus",
                                                       "gux --start"}));
        const std::string log = kvtest::ReadTextFile(serverData + "/logs/allup.log");
        EXPECT_NE(log.find("Restarting " + EvhostPath()), std::string::npos) << log;
        EXPECT_NE(log.find("Finished restarting " + EvhostPath()), std::string::npos) << log;

        StopStandIns();
    }
}

}  // namespace

#endif  // KV_EVHOST_PROGRAM
