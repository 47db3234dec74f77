// The evhost program's command line and start-up failures.

#include "CEvhostTestProcess.h"
#include "CPgTestCluster.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

// Runs evhost as a separate process through CEvhostTestProcess and judges it only from outside, by
// exit codes, printed output, log text, the running pid and the files in its data directory. Each
// test, and each case of the start-up failures, has its own process object and so its own
// settings. Settings are written before the daemon is launched. The limit below is passed to each
// RunCommand call.
constexpr int kCommandLimit = 60000;

TEST(EvhostProgramTest, CheckStatusTellsWhetherTheDaemonRuns) {
    CEvhostTestProcess evhost;
    // The exit code carries the answer: 1 while no daemon runs, 0 once Start has returned, and 1
    // again after --stop.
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
    // The socket stays open until after the loop. Closing it sooner would free the port, and the
    // first case could then start normally.
    const int holder = kvtest::ListenOnLoopback(heldPort, 1);
    ASSERT_GE(holder, 0);
    const std::wstring takenPort = std::to_wstring(heldPort);

    struct Case {
        const char* name;
        std::wstring connectionString;  // empty: the embedded database
        std::wstring port;
        std::string logged;
        // An empty path is itself a case, the one that names no key file, so "TLS off" needs a
        // marker of its own.
        std::wstring sslKeyFile = L"-";  // "-": TLS off
    } cases[] = {
        {"the port is taken", L"", takenPort, "Cannot listen on 127.0.0.1 port " + std::to_string(heldPort)},
        {"the database cannot be opened", L"Driver=No Such Driver;Database=x", L"", "The event manager cannot start"},
        {"TLS without a key file", L"", L"", "soap/ssl_key_file names no key file", L""},
        {"TLS with a missing key file", L"", L"", "The SSL key file /nonexistent/evhost.pem cannot be read",
         L"/nonexistent/evhost.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEvhostTestProcess evhost(c.connectionString);
        if (c.sslKeyFile != L"-") {
            evhost.Set(L"soap", L"use_ssl", L"true");
            evhost.Set(L"soap", L"ssl_key_file", c.sslKeyFile);
        }
        // Cases that don't test the port get a free one, so that a clash of ports can't be the
        // reason they fail.
        evhost.Set(L"evhost.communication", L"port", c.port.empty() ? std::to_wstring(FindFreeLoopbackPort()) : c.port);
        std::string output;
        EXPECT_NE(evhost.RunCommand({}, kCommandLimit, &output), 0) << output;
        EXPECT_NE(evhost.ReadLog().find(c.logged), std::string::npos) << evhost.ReadLog();
        // It never said that it serves.
        EXPECT_EQ(evhost.ReadLog().find("The event manager serves"), std::string::npos) << evhost.ReadLog();
        EXPECT_EQ(evhost.RunningPid(), 0);
    }
    ::close(holder);
}

TEST(EvhostProgramTest, EachStartKeepsTheLastFiveLogsAndClearsStaleTemporaryFiles) {
    CEvhostTestProcess evhost;
    const std::string log = evhost.DataDir() + "/logs/evhost.log";
    const std::string staleFile = evhost.DataDir() + "/evhost.conf.tmp999999999_3_4";
    const std::string keptFile = evhost.DataDir() + "/evhost.conf.backup";
    // Seven starts would leave six older logs if none were dropped, so finding .1 to .5 without .6
    // shows that the limit holds.
    for (int start = 1; start <= 7; ++start) {
        // Both files appear just before the last start, so that start alone decides their fate.
        // They differ only in what follows evhost.conf.
        if (start == 7) {
            kvtest::WriteTextFile(staleFile, "left by a kill");
            kvtest::WriteTextFile(keptFile, "the administrator's");
        }
        evhost.Start();
        evhost.Stop();
    }
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(std::filesystem::exists(log + "." + std::to_string(n))) << n;
    EXPECT_FALSE(std::filesystem::exists(log + ".6"));
    EXPECT_FALSE(std::filesystem::exists(staleFile));
    EXPECT_TRUE(std::filesystem::exists(keptFile));
}

}  // namespace
