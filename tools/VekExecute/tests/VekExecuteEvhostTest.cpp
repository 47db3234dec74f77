// VekExecute running the service verbs of the real event manager: the
// program path with blanks written between quote placeholders, or the
// program reached through env in the system directory, and evhost's exit
// code handed back as VekExecute's own.

#ifdef KV_EVHOST_PROGRAM

#include "KvLoopback.h"
#include "VekTestSupport.h"

#include "EvhostDb/CEvhostDbSettings.h"
#include "corlibw/AppRunning.h"
#include "corlibw/BasicXmlConfig.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using vektest::Join;
using vektest::RunProgram;
using vektest::TempDir;

namespace fs = std::filesystem;

namespace {

const std::string kVek = VEKEXECUTE_PROGRAM;
const std::string kEvhost = KV_EVHOST_PROGRAM;
// The event manager's pid file in its data directory: its service's unit name.
const char kEvhostPidFile[] = "orlani-vek-center-event-manager.pid";
constexpr auto kComeUpLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(60);




class VekExecuteWithEvhost : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks in the program's path, its data directory and the registry
        // file: they reach evhost only through the quote placeholder.
        fs::create_directories(installDir);
        fs::create_directories(dataDir);
        fs::create_symlink(kEvhost, evhost);
        WriteRegistry(fs::path(kEvhost).parent_path().string(), dataDir);
        CEvhostDbSettings(Utf8ToWide(dataDir + "/EvhostDb.ini"))
            .SetConnectionString(CEvhostDbSettings::GetEmbeddedConnectionString(Utf8ToWide(dataDir)));
        SetConfig(L"communication", L"ip", L"127.0.0.1");
        SetConfig(L"general", L"log_level", L"debug");
        ChoosePort();
    }

    void TearDown() override {
        // A daemon that a case left running, also when it failed half-way.
        const std::wstring pidFile = PidFile();
        const pid_t pid = AppRunning::runningPid(pidFile);
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        while (AppRunning::isRunning(pidFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (AppRunning::isRunning(pidFile)) ::kill(pid, SIGKILL);
    }

    void WriteRegistry(const std::string& install, const std::string& data) {
        std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\n"
                                << "Path=" << install << "\n"
                                << "DataPath=" << data << "\n";
    }

    void SetConfig(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
        BasicXmlConfig config(Utf8ToWide(dataDir + "/evhost.conf"), true);
        config.manual_set(section, key, value);
        config.saveToFile();
    }

    void ChoosePort() {
        port = kvtest::FreeLoopbackPort();
        ASSERT_GT(port, 0);
        SetConfig(L"evhost.communication", L"port", std::to_wstring(port));
    }

    std::wstring PidFile() const { return Utf8ToWide(dataDir + "/" + kEvhostPidFile); }
    bool Runs() const { return AppRunning::isRunning(PidFile()); }

    // VekExecute with the arguments; registryForVek is the registry of
    // VekExecute's own environment, which evhost inherits.
    vektest::RunResult Vek(std::vector<std::string> arguments, const std::string& registryForVek) const {
        arguments.insert(arguments.begin(), kVek);
        return RunProgram(arguments, {{"ORLANI_REGISTRY", registryForVek}, {"ORLANI_SYSTEMD_UNIT_DIR", units}});
    }
    vektest::RunResult Vek(const std::vector<std::string>& arguments) const { return Vek(arguments, registry); }
    // evhost itself, without VekExecute.
    vektest::RunResult Direct(const std::string& verb) const {
        return RunProgram({evhost, verb}, {{"ORLANI_REGISTRY", registry}, {"ORLANI_SYSTEMD_UNIT_DIR", units}});
    }

    // Waits until the daemon holds its pid file and accepts on its port;
    // false when it ends first or does not come up in time.
    bool WaitUntilServing() const {
        const auto deadline = std::chrono::steady_clock::now() + kComeUpLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Runs()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!Runs()) return false;
            }
            if (kvtest::LoopbackAccepts(port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Runs start (a start verb through some way) until the daemon gets its
    // port: another process may take the chosen port between the choice and
    // the bind, and the start is then repeated on another one.
    void StartUntilServing(const std::function<int()>& start) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_EQ(start(), 0);
            if (WaitUntilServing()) return;
            if (Log().find("Cannot listen on 127.0.0.1 port " + std::to_string(port)) == std::string::npos) break;
            ChoosePort();
        }
        FAIL() << "evhost did not come up:\n" << Log();
    }

    std::string Log() const { return kvtest::ReadTextFile(dataDir + "/logs/evhost.log"); }

    TempDir dir;
    std::string installDir = dir / "install dir";
    std::string evhost = installDir + "/evhost";
    std::string dataDir = dir / "evhost data";
    std::string registry = dir / "evhost registry.ini";
    std::string units = dir / "units";
    int port = 0;
};

// The ways of writing "evhost <verb>" for VekExecute. Each form's registry
// is the one VekExecute's own environment names.
struct Form {
    const char* name;
    std::function<std::vector<std::string>(const std::string& verb)> arguments;
    std::string registryForVek;
};

TEST_F(VekExecuteWithEvhost, CheckStatusCodePassesThrough) {
    const std::string elsewhere = dir / "no registry here.ini";
    const std::vector<Form> forms = {
        {"quoted program path", [&](const std::string& verb) {
             return std::vector<std::string>{"$QUOTE$" + evhost + "$QUOTE$", verb};
         }, registry},
        {"program path split at its blank", [&](const std::string& verb) {
             return std::vector<std::string>{"$QUOTE$" + dir.path() + "/install", "dir/evhost$QUOTE$", verb};
         }, registry},
        // env from the system directory sets the registry for evhost: only
        // the expanded, quoted argument points it at its data directory.
        {"through env, registry in an argument", [&](const std::string& verb) {
             return std::vector<std::string>{"$SYSTEM32DIR$/env", "ORLANI_REGISTRY=$QUOTE$" + registry + "$QUOTE$",
                                             "$QUOTE$" + evhost + "$QUOTE$", verb};
         }, elsewhere},
    };
    const auto checkAll = [&](int expected) {
        for (const auto& form : forms) {
            SCOPED_TRACE(form.name);
            const auto args = form.arguments("--checkstatus");
            const auto result = Vek(args, form.registryForVek);
            EXPECT_EQ(result.exitCode, expected) << Join(args) << "\n" << result.output;
        }
    };

    ASSERT_EQ(Direct("--checkstatus").exitCode, 1);
    {
        SCOPED_TRACE("stopped");
        checkAll(1);
    }
    StartUntilServing([&] { return Direct("--start").exitCode; });
    {
        SCOPED_TRACE("running");
        checkAll(0);
    }
    ASSERT_EQ(Direct("--stop").exitCode, 0);
    {
        SCOPED_TRACE("stopped again");
        checkAll(1);
    }
}

TEST_F(VekExecuteWithEvhost, StartsAndStopsTheEventManager) {
    const std::vector<std::string> program = {"$QUOTE$" + evhost + "$QUOTE$"};
    const auto verb = [&](const std::string& v) {
        std::vector<std::string> args = program;
        args.push_back(v);
        return args;
    };

    StartUntilServing([&] { return Vek(verb("--start")).exitCode; });
    const pid_t pid = AppRunning::runningPid(PidFile());
    EXPECT_GT(pid, 0);
    EXPECT_EQ(Vek(verb("--checkstatus")).exitCode, 0);
    // A second start finds it running and leaves it.
    EXPECT_EQ(Vek(verb("--start")).exitCode, 0);
    EXPECT_EQ(AppRunning::runningPid(PidFile()), pid);

    EXPECT_EQ(Vek(verb("--stop")).exitCode, 0);
    EXPECT_FALSE(Runs());
    EXPECT_EQ(AppRunning::runningPid(PidFile()), 0);
    EXPECT_FALSE(kvtest::LoopbackAccepts(port)) << "the port is still open";
    EXPECT_EQ(Vek(verb("--checkstatus")).exitCode, 1);
    // Stopping a stopped event manager is no failure.
    EXPECT_EQ(Vek(verb("--stop")).exitCode, 0);
}

// The failures of evhost reach the caller of VekExecute with evhost's own
// exit code.
TEST_F(VekExecuteWithEvhost, FailureCodesPassThrough) {
    const std::string dataFile = dir / "a file as data directory";
    std::ofstream(dataFile) << "not a directory\n";
    const std::string install = fs::path(kEvhost).parent_path().string();
    struct Case {
        const char* name;
        std::string install;
        std::string data;
        std::string verb;
    };
    const std::vector<Case> cases = {
        {"message file missing, check", dir / "no install", dataDir, "--checkstatus"},
        {"message file missing, start", dir / "no install", dataDir, "--start"},
        {"data directory is a file, check", install, dataFile, "--checkstatus"},
        {"data directory is a file, stop", install, dataFile, "--stop"},
        {"unknown option", install, dataDir, "--no-such-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegistry(c.install, c.data);
        const int direct = Direct(c.verb).exitCode;
        EXPECT_NE(direct, 0);
        const auto result = Vek({"$QUOTE$" + evhost + "$QUOTE$", c.verb});
        EXPECT_EQ(result.exitCode, direct) << result.output;
        EXPECT_FALSE(Runs());
    }
}

}  // namespace

#endif  // KV_EVHOST_PROGRAM
