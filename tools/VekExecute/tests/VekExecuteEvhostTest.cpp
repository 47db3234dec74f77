// VekExecute running the service verbs of the real event manager: the
// program path with blanks written between quote placeholders, or the
// program reached through env in the system directory, and evhost's exit
// code handed back as VekExecute's own.

#ifdef KV_EVHOST_PROGRAM

#include "CEvhostTestInstance.h"
#include "VekTestSupport.h"

#include "corlibw/AppRunning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using vektest::Join;
using vektest::RunProgram;

namespace fs = std::filesystem;

namespace {

const std::string kVek = VEKEXECUTE_PROGRAM;
const std::string kEvhost = KV_EVHOST_PROGRAM;

class VekExecuteWithEvhost : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks in the program's path, its data directory and the registry
        // file: they reach evhost only through the quote placeholder.
        fs::create_directories(installDir);
        fs::create_symlink(kEvhost, evhost);
        instance.WriteRegistry(fs::path(kEvhost).parent_path().string());
        instance.ChoosePort();
    }

    // A daemon that a case left running, also when it failed half-way.
    void TearDown() override { instance.Stop(); }

    std::wstring PidFile() const { return instance.PidFile(); }
    bool Runs() const { return instance.Runs(); }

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

    // Runs start (a start verb through some way) until the daemon serves on
    // its port, on another one when the chosen port was taken meanwhile.
    void StartUntilServing(const std::function<int()>& start) {
        ASSERT_TRUE(instance.StartUntilServing(start)) << Log();
    }

    std::string Log() const { return instance.ReadLog(); }

    CTestTempDir dir{"vekexecute"};
    std::string installDir = dir / "install dir";
    std::string evhost = installDir + "/evhost";
    std::string dataDir = dir / "evhost data";
    std::string registry = dir / "evhost registry.ini";
    std::string units = dir / "units";
    CEvhostTestInstance instance{dataDir, registry};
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
        {"quoted program path",
         [&](const std::string& verb) {
             return std::vector<std::string>{"$QUOTE$" + evhost + "$QUOTE$", verb};
         },
         registry},
        {"program path split at its blank",
         [&](const std::string& verb) {
             return std::vector<std::string>{"$QUOTE$" + dir.Path() + "/install", "dir/evhost$QUOTE$", verb};
         },
         registry},
        // env from the system directory sets the registry for evhost: only
        // the expanded, quoted argument points it at its data directory.
        {"through env, registry in an argument",
         [&](const std::string& verb) {
             return std::vector<std::string>{"$SYSTEM32DIR$/env", "ORLANI_REGISTRY=$QUOTE$" + registry + "$QUOTE$",
                                             "$QUOTE$" + evhost + "$QUOTE$", verb};
         },
         elsewhere},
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
    EXPECT_FALSE(instance.Accepts()) << "the port is still open";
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
        std::ofstream(registry) << CEvhostTestInstance::RegistryKey(c.install, c.data);
        const int direct = Direct(c.verb).exitCode;
        EXPECT_NE(direct, 0);
        const auto result = Vek({"$QUOTE$" + evhost + "$QUOTE$", c.verb});
        EXPECT_EQ(result.exitCode, direct) << result.output;
        EXPECT_FALSE(Runs());
    }
}

}  // namespace

#endif  // KV_EVHOST_PROGRAM
