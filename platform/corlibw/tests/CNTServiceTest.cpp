#include "CTestTempDir.h"
#include "corlibw/CNTService.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::wstring kDaemon = Utf8ToWide(KV_TEST_DAEMON);

// Each test has its own data and unit directory; the daemon learns the data
// directory from the environment, which its children inherit.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_units = m_dir + "/units";
        setenv("KV_TEST_DAEMON_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        // Whatever still runs is stopped before its directory goes.
        daemon(L"--stop");
        if (m_foreground > 0) {
            kill(m_foreground, SIGKILL);
            waitpid(m_foreground, nullptr, 0);
        }
        unsetenv("KV_TEST_DAEMON_DIR");
    }

    int daemon(const std::wstring& arguments) { return RunProcess(kDaemon, arguments, -1); }

    // Starts the daemon in the foreground as a child of the test.
    pid_t startForeground() {
        m_foreground = StartDetachedProcess({kDaemon}, L"");
        return m_foreground;
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool waitFor(const std::string& name, int ms = 20000) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!exists(name)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    pid_t pidFromFile() const {
        std::ifstream in(path("kv-test-daemon.pid"));
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    // Waits for the end of a child; the exit code, or -1 when it did not end.
    int waitEnd(pid_t pid, int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                if (pid == m_foreground) m_foreground = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Running (not ended, nor an ended process waiting for its parent).
    static bool isAlive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return false;
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
               text[close + 2] != 'X';
    }

    CTestTempDir m_tmp{"kvservice"};
    std::string m_dir = m_tmp.Path();
    std::string m_units;
    pid_t m_foreground = 0;
};

// A service of the test process itself, for what needs no second process.
class NamedService : public CNTService {
public:
    NamedService(const wchar_t* name, const wchar_t* dependencies = nullptr)
        : CNTService(name, L"Display", L"What it does", dependencies) {}
    void Run() override {}
};

}  // namespace

TEST_F(ServiceTest, ForegroundRunEndsOnSigtermWithinASecond) {
    EXPECT_EQ(daemon(L"--checkstatus"), 1) << "not running yet";
    const pid_t pid = startForeground();
    ASSERT_TRUE(waitFor("running"));
    EXPECT_EQ(read("running"), std::to_string(pid));
    EXPECT_EQ(pidFromFile(), pid);
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
    EXPECT_EQ(daemon(L"--CheckStatus"), 0) << "verbs are compared without case";

    kill(pid, SIGTERM);
    const int code = waitEnd(pid, 1000);
    EXPECT_EQ(code, 0) << "the daemon did not end cleanly within a second of SIGTERM";
    EXPECT_TRUE(exists("onstop"));
    EXPECT_TRUE(exists("stopped")) << "Run did not return";
    EXPECT_EQ(daemon(L"--checkstatus"), 1);
}

TEST_F(ServiceTest, SigintAlsoStopsAndPauseSignalsReachTheService) {
    const pid_t pid = startForeground();
    ASSERT_TRUE(waitFor("running"));
    kill(pid, SIGUSR1);
    EXPECT_TRUE(waitFor("paused"));
    kill(pid, SIGUSR2);
    EXPECT_TRUE(waitFor("resumed"));
    EXPECT_EQ(daemon(L"--checkstatus"), 0) << "pausing does not end the daemon";
    kill(pid, SIGINT);
    EXPECT_EQ(waitEnd(pid, 10000), 0);
    EXPECT_TRUE(exists("stopped"));
}

TEST_F(ServiceTest, StopVerbEndsTheRunningDaemon) {
    const pid_t pid = startForeground();
    ASSERT_TRUE(waitFor("running"));
    EXPECT_EQ(daemon(L"--stop"), 0);
    // --stop returns once the daemon's process has let its pid file go.
    EXPECT_EQ(waitEnd(pid, 5000), 0);
    EXPECT_TRUE(exists("stopped"));
    EXPECT_EQ(daemon(L"--checkstatus"), 1);
    EXPECT_EQ(daemon(L"--stop"), 0) << "stopping a stopped service is no failure";
}

TEST_F(ServiceTest, ASecondInstanceIsRefused) {
    const pid_t first = startForeground();
    ASSERT_TRUE(waitFor("running"));
    const pid_t second = StartDetachedProcess({kDaemon}, L"");
    EXPECT_EQ(waitEnd(second, 10000), 1);
    EXPECT_EQ(pidFromFile(), first);
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
}

TEST_F(ServiceTest, StartRunsTheDaemonInTheBackgroundAndRestartReplacesIt) {
    EXPECT_EQ(daemon(L"--start"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 0) << "--start returned before the daemon ran";
    const pid_t first = pidFromFile();
    ASSERT_GT(first, 0);
    EXPECT_EQ(daemon(L"--start"), 0) << "starting a running service is no failure";
    EXPECT_EQ(pidFromFile(), first);

    EXPECT_EQ(daemon(L"--restart"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
    const pid_t second = pidFromFile();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(isAlive(first)) << "the old daemon still runs";

    EXPECT_EQ(daemon(L"--stop"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 1);
}

TEST_F(ServiceTest, StartReportsADaemonWhoseStartUpFails) {
    // The daemon holds its pid file before its start-up fails: --start must
    // wait for the start-up, not take the locked pid file for success.
    std::ofstream(path("fail-start")) << "";
    EXPECT_NE(daemon(L"--start"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 1);
    unlink(path("fail-start").c_str());
    EXPECT_EQ(daemon(L"--start"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
    EXPECT_EQ(daemon(L"--stop"), 0);
}

TEST_F(ServiceTest, StartWaitsAsLongAsTheServiceSaysItsStartUpTakes) {
    // The start-up takes 1.5 s: a wait of 0.5 s gives up (the daemon still
    // comes up), the default wait sees it started.
    std::ofstream(path("slow-start")) << 1500;
    std::ofstream(path("start-wait")) << 500;
    EXPECT_NE(daemon(L"--start"), 0);
    EXPECT_TRUE(waitFor("running"));
    EXPECT_EQ(daemon(L"--stop"), 0);
    unlink(path("running").c_str());
    unlink(path("start-wait").c_str());
    EXPECT_EQ(daemon(L"--start"), 0);
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
    EXPECT_EQ(daemon(L"--restart"), 0);
    EXPECT_EQ(daemon(L"--stop"), 0);
}

TEST_F(ServiceTest, TheDaemonCanRestartItself) {
    ASSERT_EQ(daemon(L"--start"), 0);
    const pid_t first = pidFromFile();
    unlink(path("running").c_str());
    std::ofstream(path("restart-request")) << "";
    // The restarting process is the daemon's child: it must outlive it.
    ASSERT_TRUE(waitFor("running", 60000));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (daemon(L"--checkstatus") != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(daemon(L"--checkstatus"), 0);
    const pid_t second = pidFromFile();
    EXPECT_NE(second, first);
    EXPECT_EQ(read("running"), std::to_string(second));
}

TEST_F(ServiceTest, InstallWritesTheUnitIntoTheChosenDirectoryAndRemoveTakesItAway) {
    const std::string unit = m_units + "/kv-test-daemon.service";
    // The option comes after the verb and is still taken before the verb runs.
    EXPECT_EQ(daemon(L"--install --unitdir=" + Utf8ToWide(m_units)), 0);
    std::ifstream in(unit);
    ASSERT_TRUE(in.good()) << "no unit file " << unit;
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    for (const std::string& expected :
         {std::string("[Unit]\n"), std::string("Description=Kv Test Daemon Display\n"), std::string("[Service]\n"),
          "ExecStart=\"" + std::string(KV_TEST_DAEMON) + "\"\n", std::string("KillMode=process\n"),
          std::string("[Install]\nWantedBy=multi-user.target\n"), std::string("# A daemon for the tests\n")}) {
        EXPECT_NE(content.find(expected), std::string::npos) << "missing " << expected << " in\n" << content;
    }
    EXPECT_EQ(daemon(L"--unitdir=" + Utf8ToWide(m_units) + L" --checkstatus"), 1)
        << "an installed unit outside systemd's directories leaves the pid file in charge";

    EXPECT_EQ(daemon(L"--unitdir=" + Utf8ToWide(m_units) + L" --remove"), 0);
    EXPECT_NE(access(unit.c_str(), F_OK), 0);
    EXPECT_NE(daemon(L"--unitdir=" + Utf8ToWide(m_units) + L" --remove"), 0) << "removing a missing unit is an error";
}

TEST_F(ServiceTest, ArgumentsThatAreNoVerbDoNotRunTheDaemon) {
    EXPECT_EQ(daemon(L"--unitdir=/nonexistent --unknown"), 0);
    EXPECT_FALSE(exists("running"));
    EXPECT_EQ(daemon(L"--checkstatus"), 1);
}

TEST(ServiceNameTest, UnitAndPidFileNamesComeFromTheServiceName) {
    const struct {
        const wchar_t* name;
        const wchar_t* unit;
    } cases[] = {
        {L"Orlani Vek Center Server", L"orlani-vek-center-server.service"},
        {L"Kestova Vek Center Agent", L"kestova-vek-center-agent.service"},
        {L"  a//b..c  ", L"a-b-c.service"},
        {L"../x", L"x.service"},
        {L"", L"service.service"},
    };
    for (const auto& c : cases) {
        NamedService service(c.name);
        EXPECT_EQ(service.GetUnitName(), c.unit);
        service.SetUnitDirectory(L"/tmp/units/");
        EXPECT_EQ(service.GetUnitFilePath(), std::wstring(L"/tmp/units/") + c.unit);
        service.SetDataDirectory(L"/var/lib/x");
        std::wstring pid = c.unit;
        pid.replace(pid.size() - 8, 8, L".pid");
        EXPECT_EQ(service.GetPidFilePath(), L"/var/lib/x/" + pid);
    }
}

TEST(ServiceUnitTest, UnitTextCarriesDependenciesAndRefusesLineBreaks) {
    NamedService service(L"Svc", L"evhost;other.target  talvos");
    service.SetDescription(L"two\nlines");
    const std::string text = service.MakeUnitText(L"orlani", true);
    EXPECT_NE(text.find("After=network-online.target evhost.service other.target talvos.service\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("User=orlani\n"), std::string::npos);
    EXPECT_NE(text.find("# two lines\n"), std::string::npos) << "a description stays one comment line";
    EXPECT_THROW(service.MakeUnitText(L"bad\nUser=root", false), Exception);
    EXPECT_THROW(service.MakeUnitText(L"a b", false), Exception);
    NamedService bad(L"Svc", L"x\nExecStartPre=/bin/evil");
    EXPECT_THROW(bad.MakeUnitText(nullptr, false), Exception);
}
