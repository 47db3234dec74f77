// The server half of the agent's set-up parameters that the real server
// writes into its data directory at start (the response file that Windows
// deployments start from).
#include "ServerTestSupport.h"
#include "KvLoopback.h"

#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace sessiontest;

// Runs the real server program as a separate process on a data directory of its own and judges it
// by what it leaves there: the response file and the log. The first test sets the configuration,
// waits for the start and compares the written keys with the settings. The second blocks the place
// of the response file beforehand and expects the process to end by itself with an error.
size_t Find(const std::string& text, const std::string& part) { return text.find(part); }

TEST(AgentSetupParameters, TheServerWritesItsHalfAtStart) {
    ServerInstance instance;
    instance.SetConfigValue(L"soap", L"server_uri", L"http://talvos.corp:7100");
    instance.SetConfigValue(L"soap", L"evhost_uri", L"http://127.0.0.1:7105");
    instance.SetConfigValue(L"communication", L"update_uri", L"http://updates.corp/agent");
    instance.SetConfigValue(L"server.communication", L"agentport", L"7130");
    RunningServer server(instance);
    ASSERT_TRUE(server.started()) << instance.Log();

    const std::wstring file = Utf8ToWide((instance.DataDir() / "agent" / "installvekagent.iss").string());
    const std::wstring section = L"{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters";
    // A missing key comes back as "<absent>", so it cannot pass for an empty value.
    auto key = [&](const wchar_t* name) { return GetPrivateProfileStringW(section, name, L"<absent>", file); };
    EXPECT_EQ(key(L"serverip"), L"talvos.corp");
    EXPECT_EQ(key(L"serverport"), L"7100");
    EXPECT_EQ(key(L"evhostip"), L"127.0.0.1");
    EXPECT_EQ(key(L"evhostport"), L"7105");
    EXPECT_EQ(key(L"updateuri"), L"http://updates.corp/agent");
    EXPECT_EQ(key(L"agentport"), L"7130");
    // The test sets no pull mode, so this is the value written without one.
    EXPECT_EQ(key(L"pullmode"), L"false");

    server.process().Signal(SIGTERM);
    ASSERT_TRUE(server.process().WaitExit(kStopLimit).has_value()) << instance.Log();
}

TEST(AgentSetupParameters, AFileThatCannotBeWrittenStopsTheStart) {
    ServerInstance instance;
    // "agent" is a file: neither the folder nor the response file can be made.
    shelltest::WriteFile(instance.DataDir() / "agent", "not a folder");
    const int base = FreeLoopbackPortPair();
    ASSERT_TRUE(instance.Configure(base, base + 1));
    const std::optional<int> code = RunToEnd({KV_TALVOS_PROGRAM}, instance.Environment(), kStartLimit);
    ASSERT_TRUE(code.has_value()) << instance.Log();
    EXPECT_NE(*code, 0);
    const std::string log = instance.Log();
    EXPECT_NE(Find(log, ";[7590]"), std::string::npos) << log;
    // The failed write has to end the start before record 5009 is logged.
    EXPECT_EQ(Find(log, ";[5009]"), std::string::npos) << log;
}

}  // namespace
