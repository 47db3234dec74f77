// The evhost program's command line and start-up failures.

#include "CEvhostTestProcess.h"
#include "CPgTestCluster.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int kCommandLimit = 60000;

TEST(EvhostProgramTest, CheckStatusTellsWhetherTheDaemonRuns) {
    CEvhostTestProcess evhost;
    EXPECT_EQ(evhost.RunCommand({"--checkstatus"}, kCommandLimit), 1);
    evhost.Start();
    EXPECT_EQ(evhost.RunCommand({"--checkstatus"}, kCommandLimit), 0);
    // A second daemon on the same data directory is refused.
    std::string output;
    EXPECT_NE(evhost.RunCommand({}, kCommandLimit, &output), 0);
    EXPECT_NE(output.find("already running"), std::string::npos) << output;
    EXPECT_EQ(evhost.RunCommand({"--stop"}, kCommandLimit), 0);
    EXPECT_EQ(evhost.RunCommand({"--checkstatus"}, kCommandLimit), 1);
}

TEST(EvhostProgramTest, AnUnknownOptionIsRefusedWithTheUsage) {
    CEvhostTestProcess evhost;
    std::string output;
    EXPECT_EQ(evhost.RunCommand({"--no-such-option"}, kCommandLimit, &output), 1);
    EXPECT_NE(output.find("Usage: evhost"), std::string::npos) << output;
}

TEST(EvhostProgramTest, TheDaemonEndsWithAnErrorWhenItCannotServe) {
    // A port that another socket holds.
    int heldPort = 0;
    const int holder = kvtest::ListenOnLoopback(heldPort, 1);
    ASSERT_GE(holder, 0);
    const std::wstring takenPort = std::to_wstring(heldPort);

    struct Case {
        const char* name;
        std::wstring connectionString;  // empty: the embedded database
        std::wstring port;
        std::string logged;
    } cases[] = {
        {"the port is taken", L"", takenPort, "Cannot listen on 127.0.0.1 port " + std::to_string(heldPort)},
        {"the database cannot be opened", L"Driver=No Such Driver;Database=x", L"", "The event manager cannot start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEvhostTestProcess evhost(c.connectionString);
        evhost.Set(L"evhost.communication", L"port",
                   c.port.empty() ? std::to_wstring(FindFreeLoopbackPort()) : c.port);
        std::string output;
        EXPECT_NE(evhost.RunCommand({}, kCommandLimit, &output), 0) << output;
        EXPECT_NE(evhost.ReadLog().find(c.logged), std::string::npos) << evhost.ReadLog();
        // It never said that it serves.
        EXPECT_EQ(evhost.ReadLog().find("The event manager serves"), std::string::npos) << evhost.ReadLog();
        EXPECT_EQ(evhost.RunningPid(), 0);
    }
    ::close(holder);
}

}  // namespace
