// The evhost program's command line and start-up failures.

#include "CEvhostTestProcess.h"
#include "CPgTestCluster.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::wstring takenPort = std::to_wstring(ntohs(address.sin_port));

    struct Case {
        const char* name;
        std::wstring connectionString;  // empty: the embedded database
        std::wstring port;
        const char* logged;
    } cases[] = {
        {"the port is taken", L"", takenPort, "Cannot listen on 127.0.0.1 port"},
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
        EXPECT_EQ(evhost.RunningPid(), 0);
    }
    ::close(holder);
}

}  // namespace
