// The first account of a server comes from the command line (or from
// scripts/run.sh), never from a built-in default: the real program.

#include "ConsoleTestSupport.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace sessiontest;
using consoletest::ElementText;
using consoletest::FaultCodeOf;
using consoletest::InitServer4Body;

std::optional<int> RunServerOption(ServerInstance& instance, const std::string& option) {
    return RunToEnd({KV_TALVOS_PROGRAM, option}, instance.Environment(), std::chrono::seconds(60));
}

// The answer to an InitServer4 on the port.
std::string TryLogin(int port, const std::string& user, const std::string& password) {
    return PostHttp(port, Envelope(InitServer4Body(user, password)));
}

bool LoggedIn(const std::string& answer) { return !ElementText(answer, "ulSessionID").empty(); }

TEST(LoginProgram, WithoutAnAccountTheServerDoesNotStart) {
    ServerInstance instance;
    const int base = FreeLoopbackPortPair();
    ASSERT_NE(base, 0);
    ASSERT_EQ(RunToEnd({KV_TALVOS_PROGRAM, "--interface=127.0.0.1", "--server_port=" + std::to_string(base),
                        "--async_port=" + std::to_string(base + 1)},
                       instance.Environment(), std::chrono::seconds(60)),
              std::optional<int>(0));
    ChildProcess server({KV_TALVOS_PROGRAM}, instance.Environment());
    const std::optional<int> code = server.WaitExit(kStartLimit);
    ASSERT_TRUE(code.has_value()) << "the server runs without any account";
    EXPECT_NE(*code, 0);
    EXPECT_NE(instance.Log().find(";[22]"), std::string::npos) << instance.Log();
}

TEST(LoginProgram, TheAccountOptionsMakeRenameAndSetTheAdministrator) {
    ServerInstance instance;
    ASSERT_EQ(RunServerOption(instance, "--createaccount=Administrator,first-secret"), std::optional<int>(0));
    {
        RunningServer server(instance);
        ASSERT_TRUE(server.started()) << instance.Log();
        EXPECT_TRUE(LoggedIn(TryLogin(server.syncPort(), "Administrator", "first-secret")));
        EXPECT_EQ(FaultCodeOf(TryLogin(server.syncPort(), "Administrator", "")), 5);
        server.process().Signal(SIGTERM);
        ASSERT_TRUE(server.process().WaitExit(kStopLimit).has_value());
    }
    // The password and the name of account 0 change; --createaccount of a
    // known name sets its password.
    ASSERT_EQ(RunServerOption(instance, "--adminuserpassword=second-secret"), std::optional<int>(0));
    ASSERT_EQ(RunServerOption(instance, "--adminuserlogin=Chef"), std::optional<int>(0));
    ASSERT_EQ(RunServerOption(instance, "--createaccount=Operator,op-secret"), std::optional<int>(0));
    const std::string accounts = ReadIniText(instance.DataDir() / "talvos.ini");
    ASSERT_NE(accounts.find("UserName=Operator"), std::string::npos) << accounts;
    EXPECT_EQ(accounts.find("second-secret"), std::string::npos) << "a password is stored in the clear";
    EXPECT_EQ(accounts.find("op-secret"), std::string::npos) << "a password is stored in the clear";

    RunningServer server(instance);
    ASSERT_TRUE(server.started()) << instance.Log();
    EXPECT_FALSE(LoggedIn(TryLogin(server.syncPort(), "Chef", "first-secret")));
    EXPECT_TRUE(LoggedIn(TryLogin(server.syncPort(), "Chef", "second-secret")));
    EXPECT_FALSE(LoggedIn(TryLogin(server.syncPort(), "Administrator", "second-secret")));
    EXPECT_TRUE(LoggedIn(TryLogin(server.syncPort(), "Operator", "op-secret")));
    EXPECT_EQ(instance.Log().find("second-secret"), std::string::npos) << "a password is logged";
}

TEST(LoginProgram, RunScriptMakesTheAdministratorWithAGeneratedPasswordOnce) {
    shelltest::TempDir dir;
    const fs::path instanceDir = dir / "instance";
    const int base = FreeLoopbackPortPair();
    ASSERT_NE(base, 0);
    const std::vector<std::string> environment = {"INSTANCE_DIR=" + instanceDir.string(),
                                                  "PORT_BASE=" + std::to_string(base), "BUILD_DIR=" KV_BUILD_DIR};
    auto run = [&](const std::string& argument) {
        return RunToEnd({"/bin/bash", KV_RUN_SCRIPT, argument, "--no-build"}, environment, std::chrono::seconds(120));
    };
    auto stop = [&] { RunToEnd({"/bin/bash", KV_RUN_SCRIPT, "--stop"}, environment, std::chrono::seconds(120)); };

    ASSERT_EQ(run("--background"), std::optional<int>(0));
    const fs::path passwordFile = instanceDir / "admin-password";
    ASSERT_TRUE(fs::exists(passwordFile));
    EXPECT_EQ(shelltest::FileMode(passwordFile), 0600u);
    std::string password = shelltest::ReadFile(passwordFile);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    EXPECT_GE(password.size(), 16u);
    EXPECT_TRUE(LoggedIn(TryLogin(base, "Administrator", password)));
    EXPECT_EQ(shelltest::ReadFile(instanceDir / "data/logs/server.txt").find(password), std::string::npos);
    stop();

    // A second run keeps the password.
    ASSERT_EQ(run("--background"), std::optional<int>(0));
    std::string again = shelltest::ReadFile(passwordFile);
    while (!again.empty() && again.back() == '\n') again.pop_back();
    EXPECT_EQ(again, password);
    EXPECT_TRUE(LoggedIn(TryLogin(base, "Administrator", password)));
    stop();
}

}  // namespace
