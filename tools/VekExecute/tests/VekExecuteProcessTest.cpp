// VekExecute run as a real process, starting the test child.

#include "VekTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

using vektest::Join;
using vektest::ReadChildArgv;
using vektest::RunProgram;

namespace {

const std::string kVek = VEKEXECUTE_PROGRAM;
const std::string kChild = VEK_TEST_CHILD;

class VekExecuteProcess : public ::testing::Test {
protected:
    CTestTempDir dir{"vekexecute"};
    std::string out = dir / "child-argv";
    std::string registry = dir / "registry.ini";

    std::map<std::string, std::string> Env(const std::string& exitCode = "") const {
        return {{"VEK_CHILD_OUT", out}, {"VEK_CHILD_EXIT", exitCode}, {"ORLANI_REGISTRY", registry}};
    }
    vektest::RunResult Vek(std::vector<std::string> args, const std::string& exitCode = "") const {
        args.insert(args.begin(), kVek);
        return RunProgram(args, Env(exitCode));
    }
};

struct ArgvCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program
    std::vector<std::string> expected;   // what the child gets after its argv[0]
};

TEST_F(VekExecuteProcess, ArgumentsReachTheChildAsBuilt) {
    const std::string marker = dir / "shell-ran";
    const std::vector<ArgvCase> cases = {
        {"plain", {"a", "b"}, {"a", "b"}},
        {"no arguments", {}, {}},
        {"blank inside one argument", {"a b", " lead", "trail "}, {"a b", " lead", "trail "}},
        {"literal quotes", {"say \"hi\"", "\"", "\"\""}, {"say \"hi\"", "\"", "\"\""}},
        {"backslashes", {"back\\slash\\", "\\\"q", "end\\\\"}, {"back\\slash\\", "\\\"q", "end\\\\"}},
        {"shell signs",
         {"a;b", "$(touch " + marker + ")", "`touch " + marker + "`", "|", "&&", "*", "$HOME", ">x"},
         {"a;b", "$(touch " + marker + ")", "`touch " + marker + "`", "|", "&&", "*", "$HOME", ">x"}},
        {"tab and line feed", {"a\tb", "c\nd"}, {"a\tb", "c\nd"}},
        {"non-ASCII", {"\xc3\xa4\xe2\x82\xac"}, {"\xc3\xa4\xe2\x82\xac"}},
        {"quote run joins arguments", {"$QUOTE$a", "b$QUOTE$", "c"}, {"a b", "c"}},
        {"quote run keeps blanks and empties", {"$QUOTE$a ", "", "b$QUOTE$"}, {"a   b"}},
        {"quotes inside one argument", {"x$QUOTE$y z$QUOTE$w"}, {"xy zw"}},
        {"empty quote run", {"$QUOTE$$QUOTE$", "x"}, {"", "x"}},
        {"empty middle argument", {"first", "", "third"}, {"first", "third"}},
        {"unclosed run lasts to the end", {"$QUOTE$a", "b"}, {"a b"}},
        {"directories", {"$WINDIR$", "$SYSTEM32DIR$", "$COMMAPPDATADIR$"}, {"/usr", "/usr/bin", "/var/lib"}},
        {"placeholder twice", {"$WINDIR$:$WINDIR$"}, {"/usr:/usr"}},
        {"other letter case stays", {"$windir$", "$Quote$", "$system32dir$"}, {"$windir$", "$Quote$", "$system32dir$"}},
        {"directory in a quote run", {"$QUOTE$$COMMAPPDATADIR$/my", "app$QUOTE$"}, {"/var/lib/my app"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        std::vector<std::string> args{kChild};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        const auto result = Vek(args);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const auto argv = ReadChildArgv(out);
        ASSERT_FALSE(argv.empty()) << "the child did not run";
        EXPECT_EQ(Join(std::vector<std::string>(argv.begin() + 1, argv.end())), Join(c.expected));
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran an argument";
}

TEST_F(VekExecuteProcess, ExitCodeIsTheChilds) {
    const std::vector<std::pair<std::string, int>> cases = {{"0", 0}, {"5", 5}, {"1", 1}, {"249", 249}, {"255", 255}};
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Vek({kChild}, code).exitCode, expected);
    }
    auto env = Env();
    env["VEK_CHILD_SIGNAL"] = "9";
    EXPECT_EQ(RunProgram({kVek, kChild}, env).exitCode, 128 + 9);
}

TEST_F(VekExecuteProcess, ProgramPathWithBlank) {
    const std::string spaced = dir / "my dir";
    std::filesystem::create_directory(spaced);
    const std::string program = spaced + "/the child";
    std::filesystem::copy_file(kChild, program);

    // Written in pieces between two quote placeholders, as a plain command
    // line hands it over, and as one argument.
    const std::vector<std::vector<std::string>> forms = {
        {"$QUOTE$" + dir.Path() + "/my", "dir/the", "child$QUOTE$", "arg one"},
        {"$QUOTE$" + program + "$QUOTE$", "arg one"},
        {program, "arg one"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(Join(form));
        std::filesystem::remove(out);
        const auto result = Vek(form, "7");
        EXPECT_EQ(result.exitCode, 7) << result.output;
        const auto argv = ReadChildArgv(out);
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(argv[0], program);
        EXPECT_EQ(argv[1], "arg one");
    }
}

TEST_F(VekExecuteProcess, ProgramFoundThroughPath) {
    auto env = Env("3");
    env["PATH"] = std::filesystem::path(kChild).parent_path().string() + ":/usr/bin:/bin";
    const auto result = RunProgram({kVek, std::filesystem::path(kChild).filename().string(), "x"}, env);
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_EQ(ReadChildArgv(out).size(), 2u);
}

TEST_F(VekExecuteProcess, NoArgumentShowsUsage) {
    const auto result = RunProgram({kVek}, Env());
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "Usage:VekExecute app param1 [param2, ...]\n"
                             "      The following placeholders are available:\n"
                             "      $COMMAPPDATADIR$\n"
                             "      $WINDIR$\n"
                             "      $SYSTEM32DIR$\n"
                             "      $QUOTE$\n"
                             "Return values: \n"
                             "      - Application return value when successful started\n"
                             "      250: Couldn't retrieve windows directory\n"
                             "      251: Couldn't retrieve system32 directory\n"
                             "      252: Couldn't retrieve common application data directory\n"
                             "      253: Process failed to start.\n");
}

TEST_F(VekExecuteProcess, ProgramThatCannotStart) {
    const std::string notExecutable = dir / "plain-file";
    std::ofstream(notExecutable) << "not a program\n";
    const std::vector<std::vector<std::string>> cases = {
        {dir / "no-such-program", "a"}, {"no-such-program-anywhere-xyz"}, {notExecutable}, {dir.Path()}, {""},
        {"$QUOTE$$QUOTE$", "x"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Join(args));
        const auto result = Vek(args);
        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(result.output.rfind("Process failed to start: ", 0), 0u) << result.output;
        EXPECT_NE(result.output.back(), '\n') << "the message has no line end";
    }
}

// Runs VekExecute with /var hidden by an empty file system in a mount
// namespace of its own, so that the common application-data directory is
// missing. Needs root; skipped where a mount namespace cannot be made.
bool HideVar() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("tmpfs", "/var", "tmpfs", 0, nullptr) == 0;
}

TEST_F(VekExecuteProcess, CommonAppDataMissing) {
    if (dir.Path().rfind("/var", 0) == 0) GTEST_SKIP() << "the temporary directory lies under /var";
    if (RunProgram({"/bin/true"}, {}, HideVar).exitCode != 0)
        GTEST_SKIP() << "a mount namespace cannot be made here (needs root)";

    // Without the user's shell folder: the failure, even though no argument
    // uses the placeholder.
    auto result = RunProgram({kVek, kChild, "$WINDIR$"}, Env(), HideVar);
    EXPECT_EQ(result.exitCode, 252);
    EXPECT_EQ(result.output, "Couldn't retrieve common application data directory");
    EXPECT_FALSE(std::filesystem::exists(out)) << "the child must not start";

    // The user's shell folder of the registry stands in.
    std::ofstream(registry)
        << "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n"
           "AppData=/home/someone/appdata\n";
    result = RunProgram({kVek, kChild, "$COMMAPPDATADIR$/x"}, Env(), HideVar);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const auto argv = ReadChildArgv(out);
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[1], "/home/someone/appdata/x");
}

}  // namespace
