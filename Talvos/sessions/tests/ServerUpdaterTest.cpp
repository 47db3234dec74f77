// The server updater against a stand-in "kvupdate" in the server's program
// directory (the real one is the maker's): the arguments it gets, in order,
// and how its exit code is judged.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "nodes/IUpdateMirrorSettings.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerUpdateTask.h"
#include "scheduler/CServerUpdater.h"

#include "service/CKvLocalizedException.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using consoletest::ConfigValue;
using consoletest::ConsoleTestServer;
using consoletest::ServerOptions;
namespace fs = std::filesystem;

class KnownMirror : public IUpdateMirrorSettings {
public:
    void GetAutomaticUpdateMode(std::vector<std::wstring>&) override {}
    bool IsTestMode(const std::wstring&) override { return false; }
    bool GetHttpServerPort(const std::wstring& name, uint16_t& port) override {
        if (name != L"mirror.example") return false;
        port = 8080;
        return true;
    }
};

class ServerUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void TearDown() override {
        SetUpdateMirrorSettings(nullptr);
        server.reset();
        for (const char* left : {"kvupdate", "kvupdate.code", "kvupdate.args", "update.conf", "update_packages.conf"})
            fs::remove(ConsoleTestServer::ServerDir() / left);
    }

    void Start(const std::vector<ConfigValue>& config) {
        server.reset();  // one server at a time
        for (const char* left : {"kvupdate.code", "kvupdate.args"}) fs::remove(ConsoleTestServer::ServerDir() / left);
        ServerOptions options;
        options.startInterface = false;
        options.config = config;
        server = std::make_unique<ConsoleTestServer>(options);
        ASSERT_TRUE(server->ok()) << server->error();
        const fs::path program = ConsoleTestServer::ServerDir() / "kvupdate";
        std::ofstream(program) << "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                                  "code=$(cat \"$0.code\" 2>/dev/null || echo 0)\n"
                                  "[ \"$code\" = hang ] && exec sleep 30\n"
                                  "[ \"$code\" = kill ] && kill -9 $$\n"
                                  "exit $code\n";
        fs::permissions(program, fs::perms::owner_all);
        for (const char* name : {"update.conf", "update_packages.conf"})
            std::ofstream(ConsoleTestServer::ServerDir() / name) << "";
    }
    void ExitWith(const std::string& code) { std::ofstream(ConsoleTestServer::ServerDir() / "kvupdate.code") << code; }
    std::vector<std::string> Arguments() {
        std::vector<std::string> lines;
        std::ifstream in(ConsoleTestServer::ServerDir() / "kvupdate.args");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Prog(const std::string& name) { return (ConsoleTestServer::ServerDir() / name).string(); }
    std::string Data(const std::string& name) { return (ConsoleTestServer::DataDir() / name).string(); }
    // The message of the thrown server exception, or -1.
    template <class Call>
    long Thrown(Call&& call) {
        try {
            call();
        } catch (const CKvLocalizedException& e) {
            const std::wstring portable = e.twhat();
            text = WideToUtf8(portable);
            const size_t open = portable.find(L";[");
            return open == std::wstring::npos ? -1 : std::wcstol(portable.c_str() + open + 2, nullptr, 10);
        }
        return -1;
    }

    std::unique_ptr<ConsoleTestServer> server;
    KnownMirror mirror;
    std::string text;
};

TEST_F(ServerUpdaterTest, APackageUpdateGetsItsArgumentsInOrderAndNoSignatureOptOut) {
    Start({{L"server.general", L"vek_default_gux", L"mirror.example"}});
    SetUpdateMirrorSettings(&mirror);
    CServerUpdater updater;
    EXPECT_TRUE(
        updater.RunUpdate(L"/srv/packages/12/", L"Package twelve", 12, CServerUpdater::kSoftwarePackage, false));
    EXPECT_EQ(Arguments(), (std::vector<std::string>{
                               "--add-var-pair=SWPACKAGEID=12", "--config=" + Prog("update_packages.conf"),
                               "--install-dir=/srv/packages/12", "--internet-srvs=http://mirror.example:8080/upd",
                               "--ignore-srvs-list", "--log=" + Data("logs/update_kit12.log"), "--depend"}));
}

TEST_F(ServerUpdaterTest, AnUpdateCheckNamesTheServersFilesAndTheOptOutComesBackOnlyBySetting) {
    Start({{L"server.general", L"updater_skip_signature_check", L"true"}});
    CServerUpdater updater;
    EXPECT_TRUE(updater.CheckForUpdate(0));
    const std::vector<std::string> arguments = Arguments();
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(arguments[0], "--add-var-pair=VEKAPPDATADIR=" + ConsoleTestServer::DataDir().string());
    EXPECT_EQ(arguments[1].rfind("--product-file=vek/", 0), 0u);
    EXPECT_EQ(arguments[2], "--config=" + Prog("update.conf"));
    EXPECT_EQ(arguments[4], "--log=" + Data("logs/update_Server.log"));
    EXPECT_EQ(arguments[5], "--check-if-update-available");
    EXPECT_EQ(arguments[6], "--depend");
    EXPECT_FALSE(updater.CheckForUpdate(7));  // only the server's own component

    EXPECT_TRUE(updater.RunUpdate(L"/srv/p/5", L"p", 5, CServerUpdater::kSoftwarePackage, false));
    EXPECT_EQ(Arguments().at(1), "--no-signature-check");
}

TEST_F(ServerUpdaterTest, ExitCodesMissingFilesAndUnknownMirrorsAreJudged) {
    CServerUpdater updater;
    ExitWith("1");
    EXPECT_FALSE(updater.CheckForUpdate(0));
    ExitWith("7");
    EXPECT_EQ(Thrown([&] { updater.CheckForUpdate(0); }), 7664);
    EXPECT_NE(text.find('7'), std::string::npos);
    ExitWith("kill");
    EXPECT_EQ(Thrown([&] { updater.CheckForUpdate(0); }), 7664);
    EXPECT_NE(text.find("137"), std::string::npos) << text;

    fs::remove(ConsoleTestServer::ServerDir() / "kvupdate.args");
    fs::remove(ConsoleTestServer::ServerDir() / "update_packages.conf");
    EXPECT_EQ(Thrown([&] { updater.RunUpdate(L"/srv/p/5", L"p", 5, CServerUpdater::kSoftwarePackage, false); }), 35);
    EXPECT_FALSE(fs::exists(ConsoleTestServer::ServerDir() / "kvupdate.args"));

    fs::remove(ConsoleTestServer::ServerDir() / "kvupdate");
    ExitWith("0");
    EXPECT_THROW(updater.CheckForUpdate(0), Exception);
}

TEST_F(ServerUpdaterTest, AMirrorNobodyKnowsStartsNothingAndAHungUpdaterIsKilledAtTheLimit) {
    Start({{L"server.general", L"vek_default_gux", L"unknown.example"}, {L"server.general", L"updater_timeout", L"1"}});
    CServerUpdater updater;
    EXPECT_EQ(Thrown([&] { updater.CheckForUpdate(0); }), 7740);
    EXPECT_FALSE(fs::exists(ConsoleTestServer::ServerDir() / "kvupdate.args"));

    Start({{L"server.general", L"updater_timeout", L"1"}});
    ExitWith("hang");
    EXPECT_EQ(Thrown([&] { updater.CheckForUpdate(0); }), 7664);
    EXPECT_NE(text.find("updater_timeout"), std::string::npos) << text;
}

TEST_F(ServerUpdaterTest, AnAvailableServerUpdateIsAnnouncedOnce) {
    CServerUpdateTask::ResetNotified();
    std::vector<std::wstring> notices;
    CServerUpdater updater;
    CServerMaintenance maintenance(updater, [&](const std::wstring& notice) { notices.push_back(notice); });
    CServerTaskEnvironment environment;
    environment.maintenance = &maintenance;
    ServerTaskData record;
    record.TaskID = 10000;
    record.Type = kServerTaskCheckUpdate;
    for (int run = 0; run < 2; ++run) {
        CServerUpdateTask task(record, environment);
        task.Execute();
        EXPECT_EQ(task.GetRecord().State, 0);  // TASK-EXEC-SUCCESS
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(L"[7315]"), std::wstring::npos);

    ExitWith("7");
    CServerUpdateTask failing(record, environment);
    failing.Execute();
    EXPECT_EQ(failing.GetRecord().State, 1);  // TASK-EXEC-FAILURE
    CServerUpdateTask::ResetNotified();
}

}  // namespace
