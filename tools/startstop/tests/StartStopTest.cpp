// agentup, agentdown, allup and alldown run as real processes against copies
// of the test daemon named like the system's service programs.

#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "KvPidFile.h"
#include "StartStopTestSupport.h"

#include "corlibw/AppRunning.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kAgentUp = AGENTUP_PROGRAM;
const std::string kAgentDown = AGENTDOWN_PROGRAM;
const std::string kAllUp = ALLUP_PROGRAM;
const std::string kAllDown = ALLDOWN_PROGRAM;
const std::vector<std::string> kServerTargets = {"evhost", "talvos", "gux"};

using kvtest::ReadTextFile;
using startstoptest::RunTool;

class StartStopUtility : public ::testing::Test {
protected:
    void SetUp() override {
        // Directories with blanks: the paths reach the targets unquoted.
        agentDir = root + "/agent dir";
        serverDir = root + "/server dir";
        agentData = root + "/agent data/deeper";
        serverData = root + "/server data";
        fs::create_directories(agentDir);
        fs::create_directories(serverDir);
        Install(agentDir, "agent");
        for (const auto& name : kServerTargets) Install(serverDir, name);
        registry = root + "/registry.ini";
        WriteRegistry(true, true);
        setenv("ORLANI_REGISTRY", registry.c_str(), 1);
        setenv("ORLANI_SYSTEMD_UNIT_DIR", (root + "/units").c_str(), 1);
    }

    void TearDown() override {
        StopAll();
        unsetenv("ORLANI_REGISTRY");
        unsetenv("ORLANI_SYSTEMD_UNIT_DIR");
    }

    // Ends the daemons that the copies started (by their pids).
    void StopAll() {
        for (const auto& [name, dir] : installed) kvtest::StopByPidFile(PidFile(dir, name), std::chrono::seconds(5));
    }

    void Install(const std::string& dir, const std::string& name) {
        fs::copy_file(STARTSTOP_TEST_DAEMON, dir + "/" + name);
        installed[name] = dir;
    }

    void WriteRegistry(bool withDataPaths, bool withPaths) {
        std::ofstream out(registry);
        out << "[HKEY_LOCAL_MACHINE\\Software\\ORLANI\\Dxr Enterprise Console\\Agent]\n";
        if (withPaths) out << "Path=" << agentDir << "\n";
        if (withDataPaths) out << "DataPath=" << agentData << "\n";
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n";
        if (withPaths) out << "ServerPath=" << serverDir << "\n";
        if (withDataPaths) out << "ServerDataPath=" << serverData << "\n";
    }

    static std::wstring PidFile(const std::string& dir, const std::string& name) {
        return startstoptest::TestDaemonPidFile(dir, name);
    }
    std::string Path(const std::string& name) const { return installed.at(name) + "/" + name; }
    bool IsRunning(const std::string& name) const { return AppRunning::isRunning(PidFile(installed.at(name), name)); }

    // Starts a target through its own service frame, outside the journal.
    void StartDirectly(const std::string& name) {
        ASSERT_EQ(RunProcess(Utf8ToWide(Path(name)), L"--start", -1), 0);
        ASSERT_TRUE(IsRunning(name));
        ClearJournals();
    }

    void Script(const std::string& name, const std::string& verb, int code) {
        std::ofstream(installed.at(name) + "/" + name + "." + verb + ".exit") << code << "\n";
    }

    void ClearJournals() {
        fs::remove(agentDir + "/journal");
        fs::remove(serverDir + "/journal");
    }

    // The verbs the targets were called with, in order ("run" lines of the
    // daemons themselves left out).
    std::vector<std::string> Journal(const std::string& dir) const { return startstoptest::ReadJournal(dir); }

    CTestTempDir m_root{"startstop"};
    std::string root = m_root.Path();
    std::string agentDir, serverDir, agentData, serverData, registry;
    std::map<std::string, std::string> installed;  // name -> directory
};

TEST_F(StartStopUtility, AgentUpStartsAStoppedAgent) {
    const auto result = RunTool(kAgentUp);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(Journal(agentDir), (std::vector<std::string>{"agent --checkstatus", "agent --start"}));
    EXPECT_TRUE(IsRunning("agent"));
    const std::string log = ReadTextFile(agentData + "/logs/agentup.log");
    EXPECT_NE(log.find("Application " + Path("agent") + " is not running, starting application"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Finished reinstalling + restarting " + Path("agent")), std::string::npos) << log;
    EXPECT_EQ(log.find("already running"), std::string::npos) << log;
}

TEST_F(StartStopUtility, AgentUpLeavesARunningAgent) {
    StartDirectly("agent");
    const auto result = RunTool(kAgentUp);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(Journal(agentDir), (std::vector<std::string>{"agent --checkstatus"}));
    EXPECT_TRUE(IsRunning("agent"));
    const std::string log = ReadTextFile(agentData + "/logs/agentup.log");
    EXPECT_NE(log.find("Application " + Path("agent") + " already running"), std::string::npos) << log;
    EXPECT_EQ(log.find("starting application"), std::string::npos) << log;
    EXPECT_EQ(log.find("Finished"), std::string::npos) << log;
}

TEST_F(StartStopUtility, AgentDownStopsTheAgentWhetherItRunsOrNot) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        if (running) StartDirectly("agent");
        ClearJournals();
        const auto result = RunTool(kAgentDown);
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        EXPECT_EQ(Journal(agentDir), (std::vector<std::string>{"agent --stop"}));
        EXPECT_FALSE(IsRunning("agent"));
        const std::string log = ReadTextFile(agentData + "/logs/agentdown.log");
        EXPECT_NE(log.find("Application " + Path("agent") + " stopping application"), std::string::npos) << log;
        EXPECT_NE(log.find("Finished stopping " + Path("agent")), std::string::npos) << log;
    }
}

TEST_F(StartStopUtility, AllUpStartsOnlyWhatIsNotRunning) {
    StartDirectly("evhost");
    const auto result = RunTool(kAllUp);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(Journal(serverDir), (std::vector<std::string>{"evhost --checkstatus", "talvos --checkstatus",
                                                            "talvos --start", "gux --checkstatus", "gux --start"}));
    for (const auto& name : kServerTargets) EXPECT_TRUE(IsRunning(name)) << name;
    const std::string log = ReadTextFile(serverData + "/logs/allup.log");
    EXPECT_NE(log.find("Application " + Path("evhost") + " already running"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting " + Path("evhost")), std::string::npos) << log;
    for (const std::string name : {"talvos", "gux"}) {
        EXPECT_NE(log.find("Restarting " + Path(name)), std::string::npos) << log;
        EXPECT_NE(log.find("Finished restarting " + Path(name)), std::string::npos) << log;
    }
}

TEST_F(StartStopUtility, AllDownStopsAllInOrder) {
    StartDirectly("evhost");
    StartDirectly("gux");
    const auto result = RunTool(kAllDown);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(Journal(serverDir), (std::vector<std::string>{"evhost --stop", "talvos --stop", "gux --stop"}));
    for (const auto& name : kServerTargets) EXPECT_FALSE(IsRunning(name)) << name;
    const std::string log = ReadTextFile(serverData + "/logs/alldown.log");
    size_t position = 0;
    for (const auto& name : kServerTargets) {
        for (const std::string& line : {"Stopping " + Path(name), "Finished stopping " + Path(name)}) {
            const size_t found = log.find(line, position);
            EXPECT_NE(found, std::string::npos) << line << "\n" << log;
            if (found != std::string::npos) position = found;
        }
    }
}

// Only the exit code of --checkstatus decides; those of --start and --stop
// are not used.
TEST_F(StartStopUtility, ScriptedExitCodes) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::tuple<std::string, std::string, int>> scripts;  // target, verb, code
        std::vector<std::string> journal;
    };
    const std::vector<Case> cases = {
        {"check 0 counts as running",
         kAllUp,
         {{"evhost", "checkstatus", 0}, {"talvos", "checkstatus", 0}, {"gux", "checkstatus", 0}},
         {"evhost --checkstatus", "talvos --checkstatus", "gux --checkstatus"}},
        {"any other check code means stopped",
         kAllUp,
         {{"evhost", "checkstatus", 3}, {"talvos", "checkstatus", 255}, {"gux", "checkstatus", 1}},
         {"evhost --checkstatus", "evhost --start", "talvos --checkstatus", "talvos --start", "gux --checkstatus",
          "gux --start"}},
        {"failed starts go on",
         kAllUp,
         {{"evhost", "start", 9}, {"talvos", "start", 1}, {"gux", "start", 255}},
         {"evhost --checkstatus", "evhost --start", "talvos --checkstatus", "talvos --start", "gux --checkstatus",
          "gux --start"}},
        {"failed stops go on",
         kAllDown,
         {{"evhost", "stop", 4}, {"talvos", "stop", 1}, {"gux", "stop", 200}},
         {"evhost --stop", "talvos --stop", "gux --stop"}},
        {"agent start failing", kAgentUp, {{"agent", "start", 2}}, {"agent --checkstatus", "agent --start"}},
        {"agent stop failing", kAgentDown, {{"agent", "stop", 2}}, {"agent --stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopAll();
        for (const auto& [target, verb, code] : c.scripts) Script(target, verb, code);
        ClearJournals();
        const auto result = RunTool(c.program);
        EXPECT_EQ(result.exitCode, 0u) << result.errors;
        const bool agent = c.program == kAgentUp || c.program == kAgentDown;
        EXPECT_EQ(Journal(agent ? agentDir : serverDir), c.journal);
        for (const auto& [target, verb, code] : c.scripts)
            fs::remove(installed.at(target) + "/" + target + "." + verb + ".exit");
    }
}

// A target that cannot be started ends the run with the runner's code (-1,
// exit code 255); the later targets are not touched.
TEST_F(StartStopUtility, MissingTargetEndsTheRun) {
    struct Case {
        const char* name;
        std::string program;
        std::string missing;
        std::vector<std::string> journal;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"allup without the server", kAllUp, "talvos", {"evhost --checkstatus", "evhost --start"}, "/logs/allup.log"},
        {"allup without the event manager", kAllUp, "evhost", {}, "/logs/allup.log"},
        {"alldown without the server", kAllDown, "talvos", {"evhost --stop"}, "/logs/alldown.log"},
        {"alldown without the update mirror", kAllDown, "gux", {"evhost --stop", "talvos --stop"}, "/logs/alldown.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path(c.missing);
        fs::rename(target, target + ".away");
        ClearJournals();
        const auto result = RunTool(c.program);
        EXPECT_EQ(result.exitCode, 255u);
        EXPECT_EQ(Journal(serverDir), c.journal);
        const std::string log = ReadTextFile(serverData + c.log);
        EXPECT_NE(log.find("critical Exception: Application " + target +
                           " couldn't be started. Make sure the filename is correct."),
                  std::string::npos)
            << log;
        fs::rename(target + ".away", target);
    }
}

TEST_F(StartStopUtility, ServerLogFallsBackToServerPath) {
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                            << "ServerPath=" << serverDir << "\n";
    const auto result = RunTool(kAllDown);
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_NE(ReadTextFile(serverDir + "/logs/alldown.log").find("Finished stopping " + Path("gux")),
              std::string::npos);
}

// Without the directory values the targets are the bare program names,
// looked up in PATH, and the log lies below the current directory.
TEST_F(StartStopUtility, MissingRegistryValuesGiveBareNames) {
    WriteRegistry(false, false);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    const fs::path oldDirectory = fs::current_path();
    const std::string work = root + "/work";
    fs::create_directories(work);
    fs::current_path(work);
    setenv("PATH", (agentDir + ":" + serverDir + ":" + oldPath).c_str(), 1);

    const auto up = RunTool(kAgentUp);
    const auto down = RunTool(kAllDown);

    setenv("PATH", oldPath.c_str(), 1);
    fs::current_path(oldDirectory);
    EXPECT_EQ(up.exitCode, 0u) << up.errors;
    EXPECT_EQ(Journal(agentDir), (std::vector<std::string>{"agent --checkstatus", "agent --start"}));
    EXPECT_TRUE(IsRunning("agent"));
    EXPECT_NE(ReadTextFile(work + "/logs/agentup.log").find("Application agent is not running"), std::string::npos);
    EXPECT_EQ(down.exitCode, 0u) << down.errors;
    EXPECT_EQ(Journal(serverDir), (std::vector<std::string>{"evhost --stop", "talvos --stop", "gux --stop"}));
    EXPECT_NE(ReadTextFile(work + "/logs/alldown.log").find("Finished stopping gux"), std::string::npos);
}

// A log that cannot be made ends the run before any target is called, with
// a failure exit code and the reason on standard error.
TEST_F(StartStopUtility, LogThatCannotBeMade) {
    fs::create_directories(fs::path(agentData).parent_path());
    std::ofstream(agentData) << "a file where the data directory should be\n";
    std::ofstream(serverData) << "a file where the data directory should be\n";
    for (const auto& program : {kAgentUp, kAgentDown, kAllUp, kAllDown}) {
        SCOPED_TRACE(program);
        const auto result = RunTool(program);
        EXPECT_NE(result.exitCode, 0u);
        EXPECT_NE(result.errors.find("Exception: "), std::string::npos) << result.errors;
    }
    EXPECT_TRUE(Journal(agentDir).empty());
    EXPECT_TRUE(Journal(serverDir).empty());
}

}  // namespace
