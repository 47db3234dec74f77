// scripts/run.sh with an update mirror: the test mirror runs as a program of
// its own, the instance is started with GUX_URI and GUX_URI_ASYNC at it, and
// the server's channel to the mirror comes up.

#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace sessiontest;

constexpr std::chrono::seconds kScriptLimit{120};

// Polls the condition every 50 ms for up to 60 s; its last answer.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class MirrorRunScript : public ::testing::Test {
protected:
    MirrorRunScript() : m_base(FreeLoopbackPortPair()) {}
    ~MirrorRunScript() override { Run({"--stop"}); }

    std::optional<int> Run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"/bin/bash", KV_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = {"INSTANCE_DIR=" + Instance().string(),
                                                "PORT_BASE=" + std::to_string(m_base), "BUILD_DIR=" KV_BUILD_DIR};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return RunToEnd(argv, environment, kScriptLimit);
    }
    fs::path Instance() const { return m_dir / "instance"; }
    fs::path MirrorDir() const { return m_dir / "mirror"; }
    std::string Log() const { return shelltest::ReadFile(Instance() / "data/logs/server.txt"); }
    std::string Requests() const { return shelltest::ReadFile(MirrorDir() / "requests.log"); }

    // Starts the test mirror (an empty password, which the instance's
    // first start brings) and reads its ports.
    void StartMirror() {
        shelltest::WriteFile(m_dir / "mirror-password", "");
        m_mirror = std::make_unique<ChildProcess>(std::vector<std::string>{KV_GUX_TEST_MIRROR, "--directory",
                                                                           MirrorDir().string(), "--password-file",
                                                                           (m_dir / "mirror-password").string()},
                                                  std::vector<std::string>{});
        ASSERT_TRUE(Eventually([&] { return fs::exists(MirrorDir() / "ports") || !m_mirror->Running(); }));
        std::istringstream ports(shelltest::ReadFile(MirrorDir() / "ports"));
        std::string name;
        ports >> name >> m_syncPort >> name >> m_asyncPort;
        ASSERT_GT(m_syncPort, 0);
        ASSERT_GT(m_asyncPort, 0);
    }

    TempDir m_dir;
    int m_base;
    std::unique_ptr<ChildProcess> m_mirror;
    int m_syncPort = 0;
    int m_asyncPort = 0;
};

TEST_F(MirrorRunScript, AnInstanceStartedWithAMirrorOpensItsSessionThere) {
    ASSERT_NE(m_base, 0);
    StartMirror();
    const std::string sync = "https://127.0.0.1:" + std::to_string(m_syncPort);
    const std::string async = "https://127.0.0.1:" + std::to_string(m_asyncPort);
    ASSERT_EQ(Run({"--background", "--no-build"}, {"GUX_URI=" + sync, "GUX_URI_ASYNC=" + async}), std::optional<int>(0))
        << Log();

    // The first start made it the default mirror and stored it, privately.
    const std::string config = shelltest::ReadFile(Instance() / "data/vek.conf");
    EXPECT_NE(config.find("<Config Name=\"vek_default_gux\">127.0.0.1</Config>"), std::string::npos) << config;
    const fs::path stored = Instance() / "data/GuxGui.ini";
    const std::string settings = shelltest::ReadFile(stored);
    EXPECT_NE(settings.find("ServerName=127.0.0.1"), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::to_string(m_asyncPort)), std::string::npos) << settings;
    struct stat info {};
    ASSERT_EQ(::stat(stored.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The server opens its session with its identity and then polls the
    // asynchronous endpoint with the session's number.
    ASSERT_TRUE(Eventually([&] {
        const std::string requests = Requests();
        const size_t open = requests.find("initialize2\tClientType=Vek(");
        return open != std::string::npos && requests.find("getAsyncData\t1000\t", open) != std::string::npos;
    })) << Requests()
        << Log();
    EXPECT_EQ(Log().find(";[6500]"), std::string::npos) << Log();

    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    // The mirror is not part of the instance: it outlives the server and
    // ends on its own signal.
    EXPECT_TRUE(m_mirror->Running());
    m_mirror->Signal(SIGTERM);
    EXPECT_EQ(m_mirror->WaitExit(std::chrono::seconds(60)), std::optional<int>(0));
}

TEST_F(MirrorRunScript, WithoutAMirrorNoneIsConfigured) {
    ASSERT_NE(m_base, 0);
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    EXPECT_FALSE(fs::exists(Instance() / "data/GuxGui.ini"));
    const std::string config = shelltest::ReadFile(Instance() / "data/vek.conf");
    EXPECT_EQ(config.find("guxgui_upgrade_done"), std::string::npos) << config;
    EXPECT_EQ(Log().find(";[6500]"), std::string::npos) << Log();
    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
}

}  // namespace
