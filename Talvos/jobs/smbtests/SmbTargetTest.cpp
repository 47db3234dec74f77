// Against a real smbd in the test's own network namespace: the
// administrative share, Samba's service control and server information, and
// the Windows agent installer with a service-control double (Linux has no
// Windows service manager behind smbd).
#include "jobs/CAgentWindowsServiceInstaller.h"
#include "service/CAgentInstallerPaths.h"
#include "service/CSambaNetworkInfo.h"
#include "service/CSambaServiceControl.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/IAdminShare.h"
#include "service/ServerGlobals.h"
#include "sessions/CAgentConnectEventID.h"
#include "sessions/CEventListeners.h"

#include "CTestSamba.h"
#include "CTestTempDir.h"
#include "KvNetns.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const CIpAddress kLoopback = CIpAddress::Resolve(L"127.0.0.1");

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Utf16WithMark(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The process's data directory (the server paths are read once) and its
// server configuration.
class ServerEnvironment : public ::testing::Environment {
public:
    static CTestTempDir& Dir() {
        static CTestTempDir dir("kvsmbtest");
        return dir;
    }
    static fs::path Data() { return Dir() / "data"; }

    void SetUp() override {
        fs::create_directories(Data());
        fs::create_directories(Dir() / "server");
        const fs::path registry = Dir() / "registry.ini";
        std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                                << "ServerPath=" << (Dir() / "server").string() << "\n"
                                << "ServerDataPath=" << Data().string() << "\n";
        ::setenv("ORLANI_REGISTRY", registry.c_str(), 1);
        m_config = std::make_unique<CServerServiceConfig>(Utf8ToWide((Data() / "vek.conf").string()));
        SetServerConfig(m_config.get());
        ASSERT_TRUE(m_localizer.Load(Utf8ToWide(KV_MESSAGE_FILE)));
        SetMessageLocalizer(&m_localizer);
        SetExceptionLocalizer(&m_localizer);
    }
    void TearDown() override {
        SetServerConfig(nullptr);
        SetMessageLocalizer(nullptr);
        SetExceptionLocalizer(nullptr);
    }

private:
    std::unique_ptr<CServerServiceConfig> m_config;
    CKvLocalizer m_localizer;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

class SmbTarget : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KvInsideTestNamespace()) return;
        s_samba = new CTestSamba;
        if (!s_samba->Start()) s_error = s_samba->Error();
    }
    static void TearDownTestSuite() {
        delete s_samba;
        s_samba = nullptr;
    }
    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    static CTestSamba& Samba() { return *s_samba; }
    static std::wstring Share(const std::wstring& rest) { return L"\\\\127.0.0.1\\C$" + rest; }

    static inline CTestSamba* s_samba = nullptr;
    static inline std::string s_error;
};

// ---- the share --------------------------------------------------------------

TEST_F(SmbTarget, ConnectsOnlyWithTheRightAccountAndNeverAnonymously) {
    struct Case {
        std::wstring login, password;
        uint32_t expected;  // 0, or a failure (any code) when kFails
        bool fails;
    };
    const std::vector<Case> cases = {
        {Samba().WUser(), Samba().WPassword(), 0, false},
        {L"KVTEST\\" + Samba().WUser(), Samba().WPassword(), 0, false},
        {Samba().WUser(), L"wrong", 1326, true},
        {L"nobody-here", L"x", 1326, true},
        // No login: the server account's Kerberos ticket, of which there is
        // none here; the share allows no guest or anonymous session either.
        {L"", L"", 0, true},
        // A line break could end a credential early: refused before any call.
        {Samba().WUser(), L"pass\nword", 87, true},
    };
    for (const Case& c : cases) {
        auto share = MakeSmbAdminShare();
        const uint32_t code = share->Connect(kLoopback, c.login, c.password);
        if (!c.fails) {
            EXPECT_EQ(code, 0u) << WideToUtf8(c.login);
        } else {
            EXPECT_NE(code, 0u) << WideToUtf8(c.login);
            if (c.expected != 0) {
                EXPECT_EQ(code, c.expected) << WideToUtf8(c.login);
            }
        }
    }
}

TEST_F(SmbTarget, MakesDirectoriesCopiesReadsAndRemovesATree) {
    auto share = MakeSmbAdminShare();
    ASSERT_EQ(share->Connect(kLoopback, Samba().WUser(), Samba().WPassword()), 0u);
    const fs::path local = Samba().ShareDir() / "$orlani$temp";
    ASSERT_EQ(share->CreateDirectoryTree(Share(L"\\$orlani$temp\\sub dir\\deeper")), 0u);
    EXPECT_TRUE(fs::is_directory(local / "sub dir" / "deeper"));
    // Again: nothing to make, no error.
    EXPECT_EQ(share->CreateDirectoryTree(Share(L"\\$orlani$temp\\sub dir")), 0u);

    CTestTempDir source("kvsmbsrc");
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteFile(source / "setup 100%.bin", big);
    ASSERT_EQ(share->CopyFileTo(source.WPath("setup 100%.bin"), Share(L"\\$orlani$temp\\setup 100%.bin")), 0u);
    EXPECT_EQ(ReadAll(local / "setup 100%.bin"), big);
    // Replacing a longer file leaves nothing of it behind.
    WriteFile(source / "setup 100%.bin", "short");
    ASSERT_EQ(share->CopyFileTo(source.WPath("setup 100%.bin"), Share(L"\\$orlani$temp\\setup 100%.bin")), 0u);
    EXPECT_EQ(ReadAll(local / "setup 100%.bin"), "short");
    EXPECT_EQ(share->CopyFileTo(source.WPath("missing"), Share(L"\\$orlani$temp\\x")), 2u);

    std::string bytes;
    EXPECT_EQ(share->ReadFile(Share(L"\\$orlani$temp\\setup 100%.bin"), 2, 2, bytes), 0u);
    EXPECT_EQ(bytes, "or");
    EXPECT_EQ(share->ReadFile(Share(L"\\$orlani$temp\\setup 100%.bin"), 10, 100, bytes), 0u);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(share->ReadFile(Share(L"\\$orlani$temp\\setup.log"), 0, 100, bytes), 2u);

    // Names that leave the directory or that Windows refuses are not sent.
    EXPECT_EQ(share->CreateDirectoryTree(Share(L"\\$orlani$temp\\..\\..\\etc")), 123u);
    EXPECT_EQ(share->ReadFile(L"\\\\10.0.0.1\\C$\\x", 0, 10, bytes), 123u);
    EXPECT_EQ(share->RemoveTree(Share(L"")), 5u);  // never the share's root

    ASSERT_EQ(share->RemoveTree(Share(L"\\$orlani$temp")), 0u);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(share->RemoveTree(Share(L"\\$orlani$temp")), 0u);  // gone already
}

TEST_F(SmbTarget, SeveralConnectionsWorkAtOnce) {
    CTestTempDir source("kvsmbpar");
    WriteFile(source / "payload", std::string(100 * 1024, 'p'));
    std::vector<std::thread> workers;
    std::vector<uint32_t> results(4, 99);
    for (size_t i = 0; i < results.size(); ++i) {
        workers.emplace_back([&, i] {
            auto share = MakeSmbAdminShare();
            const std::wstring dir = Share(L"\\par" + std::to_wstring(i));
            uint32_t code = share->Connect(kLoopback, Samba().WUser(), Samba().WPassword());
            if (code == 0) code = share->CreateDirectoryTree(dir);
            for (int round = 0; code == 0 && round < 5; ++round)
                code = share->CopyFileTo(source.WPath("payload"), dir + L"\\copy" + std::to_wstring(round));
            if (code == 0) code = share->RemoveTree(dir);
            results[i] = code;
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(results, std::vector<uint32_t>(results.size(), 0u));
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_FALSE(fs::exists(Samba().ShareDir() / ("par" + std::to_string(i))));
}

// ---- Samba's tools: service control and server information -----------------

// Points the temporary directory at a directory of the test's own while it
// lives: programs running beside the test make their authentication files in
// the shared one.
class PrivateTempDirectory {
public:
    PrivateTempDirectory() {
        if (const char* saved = std::getenv("TMPDIR")) m_saved = saved;
        ::setenv("TMPDIR", m_dir.Path().c_str(), 1);
    }
    ~PrivateTempDirectory() {
        if (m_saved)
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const CTestTempDir& Dir() const { return m_dir; }

private:
    CTestTempDir m_dir{"kvsmbauth"};
    std::optional<std::string> m_saved;
};

TEST_F(SmbTarget, ServiceControlAndServerInformationUseTheAccount) {
    const PrivateTempDirectory temp;
    CSambaServiceControl control;
    EXPECT_EQ(control.Open(kLoopback, Samba().WUser(), L"wrong"), 1326u);
    ASSERT_EQ(control.Open(kLoopback, Samba().WUser(), Samba().WPassword()), 0u);
    uint32_t state = 0;
    EXPECT_EQ(control.QueryState(L"AgentInstaller", state), 1060u);
    EXPECT_EQ(control.QueryState(L"-x", state), 87u);  // never an option
    control.Close();
    EXPECT_NE(control.Open(kLoopback, L"", L""), 0u);  // no ticket, no anonymous fallback

    CSambaNetworkInfo info;
    ServerInfo101 server;
    ASSERT_EQ(info.GetServerInfoAs(L"127.0.0.1", Samba().WUser(), Samba().WPassword(), server), 0u);
    EXPECT_EQ(server.platformId, 500u);
    EXPECT_EQ(server.name, L"KVTARGET");
    EXPECT_NE(server.versionMajor, 0u);
    EXPECT_EQ(info.GetServerInfoAs(L"127.0.0.1", Samba().WUser(), L"wrong", server), 1326u);
    EXPECT_NE(info.GetServerInfoAs(L"127.0.0.1", L"", L"", server), 0u);
    // No authentication file is left behind.
    for (const auto& entry : fs::directory_iterator(temp.Dir().Path()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// ---- the Windows installer ---------------------------------------------------

// The service manager of the target as the test wants it to behave.
class FakeServiceControl : public IRemoteServiceControl {
public:
    struct Shared {
        std::vector<std::wstring> calls;
        std::map<std::wstring, uint32_t> services;  // name -> state
        bool startReachesRunning = true;
        std::wstring programPath;
    };
    explicit FakeServiceControl(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    uint32_t Open(const CIpAddress&, const std::wstring& login, const std::wstring&) override {
        m_shared->calls.push_back(L"open " + login);
        return 0;
    }
    void Close() override { m_shared->calls.push_back(L"close"); }
    uint32_t QueryState(const std::wstring& name, uint32_t& state) override {
        const auto found = m_shared->services.find(name);
        if (found == m_shared->services.end()) return 1060;
        state = found->second;
        return 0;
    }
    uint32_t Create(const std::wstring& name, const std::wstring&, const std::wstring& programPath) override {
        m_shared->calls.push_back(L"create " + name);
        m_shared->programPath = programPath;
        if (m_shared->services.count(name)) return 1073;
        m_shared->services[name] = kStateStopped;
        return 0;
    }
    uint32_t Start(const std::wstring& name) override {
        m_shared->calls.push_back(L"start " + name);
        m_shared->services[name] = m_shared->startReachesRunning ? kStateRunning : kStateStartPending;
        return 0;
    }
    uint32_t Stop(const std::wstring& name) override {
        m_shared->calls.push_back(L"stop " + name);
        if (!m_shared->services.count(name)) return 1060;
        m_shared->services[name] = kStateStopped;
        return 0;
    }
    uint32_t Delete(const std::wstring& name) override {
        m_shared->calls.push_back(L"delete " + name);
        return m_shared->services.erase(name) ? 0 : 1060;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// A computer's node log as the installer sees it.
class NodeLog : public CKvLogger {
public:
    using CKvLogger::log;
    void log(int level, const std::wstring& text, const char*, int) override { lines.emplace_back(level, text); }
    std::vector<std::pair<int, std::wstring>> lines;
};

class WindowsInstaller : public SmbTarget {
protected:
    void SetUp() override {
        SmbTarget::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path data = ServerEnvironment::Data();
        WriteFile(data / "installer" / "AgentInstaller.exe", "installer program");
        WriteFile(data / "installer" / "helper.dll", "helper");
        WriteFile(data / "agent" / "AgentSetup.exe", "agent setup");
        WriteInstallerList("installer/AgentInstaller.exe", "installer\\helper.dll", "agent/AgentSetup.exe");
        fs::remove_all(TargetDir());
        target.paths = &paths;
        target.netName = L"pc1";
        target.address = kLoopback;
        target.displayName = L"";
        target.agentGuid = L"{5A1B2C3D-0000-4000-8000-00000000AB01}";
        target.login = Samba().WUser();
        target.credential = Samba().WPassword();
        target.setupConfig = L"[setup]$dir=c:\\x";
        target.productConfig = L"[general]$use_pull_mode=true$port=5";
    }

    static void WriteInstallerList(const std::string& first, const std::string& second, const std::string& agent) {
        std::ofstream list(ServerEnvironment::Data() / "talvosfiles.ini", std::ios::trunc);
        list << "[AgentInstaller]\nFile 0=" << first << "\n";
        if (!second.empty()) list << "File 1=" << second << "\n";
        list << "[Agent]\n";
        if (!agent.empty()) list << "File 0=" << agent << "\n";
    }

    static fs::path TargetDir() { return Samba().ShareDir() / "$orlani$temp"; }

    // An installer with the double, no real waits, and the hook run after
    // each pass of the setup wait.
    std::unique_ptr<CAgentWindowsServiceInstaller> MakeInstaller(std::function<void(int)> hook) {
        auto installer = std::make_unique<CAgentWindowsServiceInstaller>(target);
        installer->SetServiceControl(std::make_unique<FakeServiceControl>(services));
        installer->SetSleep([this](uint32_t ms) { sleptMs += ms; });
        CAgentWindowsServiceInstaller::Waits waits;
        waits.setupSeconds = 5;
        installer->SetWaits(waits);
        installer->SetRegistrationListeners(&listeners);
        installer->SetSetupPassHook(std::move(hook));
        return installer;
    }

    void Register() { listeners.Signal(CAgentConnectEventID(target.agentGuid)); }

    // The failure text of an Install that must fail.
    std::wstring InstallFails(CAgentWindowsServiceInstaller& installer) {
        try {
            installer.Install();
        } catch (const Exception& e) {
            return e.text();
        }
        ADD_FAILURE() << "Install succeeded";
        return L"";
    }

    CAgentInstallerPaths paths;
    AgentInstallTarget target;
    CEventListeners listeners;
    std::shared_ptr<FakeServiceControl::Shared> services = std::make_shared<FakeServiceControl::Shared>();
    uint64_t sleptMs = 0;
};

TEST_F(WindowsInstaller, CopiesTheSetupLeavesTheResponseFileAndCleansUpAfterTheRegistration) {
    std::string response;
    std::vector<std::string> copied;
    auto installer = MakeInstaller([&](int pass) {
        if (pass != 1) return;
        for (const char* name : {"AgentInstaller.exe", "helper.dll", "AgentSetup.exe"})
            if (fs::exists(TargetDir() / name)) copied.push_back(ReadAll(TargetDir() / name));
        response = ReadAll(TargetDir() / "installvekagent.iss");
        Register();
    });
    ASSERT_TRUE(installer->CanInstall());
    installer->Install();

    EXPECT_EQ(copied, (std::vector<std::string>{"installer program", "helper", "agent setup"}));
    const std::string section = "[{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters]\r\n";
    EXPECT_EQ(response.rfind(section, 0), 0u) << response;
    for (const char* line :
         {"vekdisplayname=EMPTY\r\n", "networkname=pc1\r\n", "guid={5A1B2C3D-0000-4000-8000-00000000AB01}\r\n",
          "setupconfig=[setup]$dir=c:\\x\r\n", "productconfig=[general]$use_pull_mode=true$port=5\r\n",
          "logdir=c:\\$orlani$temp\\\r\n", "pullmode=true\r\n"})
        EXPECT_NE(response.find(line), std::string::npos) << line << " in\n" << response;
    // The start argument travels in the program path; the service and the
    // directory are gone again, and the connection is closed.
    EXPECT_EQ(services->programPath, L"c:\\$orlani$temp\\AgentInstaller.exe --installer=AgentSetup.exe");
    EXPECT_TRUE(services->services.empty());
    EXPECT_FALSE(fs::exists(TargetDir()));
    EXPECT_EQ(services->calls.back(), L"close");
}

TEST_F(WindowsInstaller, ASetupLogErrorLineFailsAndCleansUp) {
    struct Case {
        const char* name;
        std::string log;  // written after the first pass
        bool fails;
        std::wstring failureText;
    };
    const std::vector<Case> cases = {
        {"ansi", "Copying files\r\nERROR: disk full\r\n", true, L"ERROR: disk full"},
        {"utf-16 with mark", Utf16WithMark("Copying files\r\nERROR: disk full\r\n"), true, L"ERROR: disk full"},
        {"lower case", "error: no space left\n", true, L"error: no space left"},
        {"control characters", std::string("ERROR:\0bad\x07line\n", 16), true, L"ERROR: bad line"},
        // Only a whole line counts; the word alone is no failure.
        {"word alone", "ERROR\r\nERR\r\n", false, L""},
        {"unfinished line", "ERROR: still being written", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(TargetDir());
        services = std::make_shared<FakeServiceControl::Shared>();
        auto installer = MakeInstaller([&](int pass) {
            if (pass == 0) WriteFile(TargetDir() / "setup.log", c.log);
            if (pass == 3) Register();
        });
        if (c.fails) {
            EXPECT_EQ(InstallFails(*installer), c.failureText);
        } else {
            EXPECT_NO_THROW(installer->Install());
        }
        EXPECT_TRUE(services->services.empty());
        EXPECT_FALSE(fs::exists(TargetDir()));
    }
}

TEST_F(WindowsInstaller, ALeftoverServiceGoesFirst) {
    services->services[L"AgentInstaller"] = IRemoteServiceControl::kStateRunning;
    NodeLog log;
    target.nodeLog = &log;
    target.displayName = L"PC 1";
    auto installer = MakeInstaller([&](int) { Register(); });
    installer->Install();
    // Every step stands in the computer's log under its display name.
    std::vector<std::wstring> ids;
    for (const auto& [level, text] : log.lines) {
        EXPECT_EQ(level, 2) << WideToUtf8(text);
        ASSERT_EQ(text.rfind(L"PC 1 Setup: ", 0), 0u) << WideToUtf8(text);
        const size_t open = text.rfind(L";[");
        ids.push_back(text.substr(open + 2, text.find(L']', open) - open - 2));
    }
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"7424", L"7425", L"7426", L"7427", L"2510", L"7428", L"7429", L"7430",
                                              L"7431", L"7432", L"7433", L"7434", L"7435", L"7436", L"7437", L"7438"}));
    const std::vector<std::wstring> expected = {L"open " + Samba().WUser(), L"stop AgentInstaller",
                                                L"delete AgentInstaller",   L"create AgentInstaller",
                                                L"start AgentInstaller",    L"stop AgentInstaller",
                                                L"delete AgentInstaller",   L"close"};
    EXPECT_EQ(services->calls, expected);
}

TEST_F(WindowsInstaller, FailuresCarryTheirMessages) {
    {
        SCOPED_TRACE("the service never runs: 258 after 100 polls, service and directory removed");
        services->startReachesRunning = false;
        auto installer = MakeInstaller({});
        const std::wstring text = InstallFails(*installer);
        EXPECT_NE(text.find(L"[2512]"), std::wstring::npos) << WideToUtf8(text);
        EXPECT_NE(text.find(L"The wait operation timed out."), std::wstring::npos) << WideToUtf8(text);
        EXPECT_TRUE(services->services.empty());
        EXPECT_FALSE(fs::exists(TargetDir()));
    }
    {
        SCOPED_TRACE("no registration in time");
        services = std::make_shared<FakeServiceControl::Shared>();
        auto installer = MakeInstaller({});
        EXPECT_NE(InstallFails(*installer).find(L"[2520]"), std::wstring::npos);
        EXPECT_TRUE(services->services.empty());
        EXPECT_FALSE(fs::exists(TargetDir()));
        EXPECT_GE(sleptMs, 5000u);
    }
    {
        SCOPED_TRACE("a wrong password: 2507 with the login");
        target.credential = L"wrong";
        auto installer = MakeInstaller({});
        const std::wstring text = InstallFails(*installer);
        EXPECT_NE(text.find(L"[2507]"), std::wstring::npos) << WideToUtf8(text);
        EXPECT_NE(text.find(Samba().WUser()), std::wstring::npos);
        target.credential = Samba().WPassword();
    }
    struct ListCase {
        const char* first;
        const char* agent;
        uint32_t message;
    };
    fs::create_directories(ServerEnvironment::Data() / "links");
    fs::remove(ServerEnvironment::Data() / "links" / "passwd");
    fs::create_symlink("/etc/passwd", ServerEnvironment::Data() / "links" / "passwd");
    for (const ListCase& c :
         {ListCase{"../outside.exe", "agent/AgentSetup.exe", 2518},
          ListCase{"links/passwd", "agent/AgentSetup.exe", 2518}, ListCase{"/etc/passwd", "agent/AgentSetup.exe", 2518},
          ListCase{"installer/AgentInstaller.exe", "", 2519},
          ListCase{"installer/missing.exe", "agent/AgentSetup.exe", 2518}}) {
        SCOPED_TRACE(c.first);
        fs::remove_all(TargetDir());
        WriteInstallerList(c.first, "", c.agent);
        services = std::make_shared<FakeServiceControl::Shared>();
        auto installer = MakeInstaller({});
        const std::wstring text = InstallFails(*installer);
        EXPECT_NE(text.find(L"[" + std::to_wstring(c.message) + L"]"), std::wstring::npos) << WideToUtf8(text);
        // Nothing outside the data directory was copied, no service made.
        EXPECT_FALSE(fs::exists(TargetDir() / "passwd"));
        EXPECT_FALSE(fs::exists(TargetDir() / "outside.exe"));
        EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), L"create AgentInstaller"), 0);
    }
}

TEST_F(WindowsInstaller, AClosedPortIsRefusedWithoutTouchingTheShare) {
    auto installer = MakeInstaller({});
    installer->SetProbePort(446);
    EXPECT_FALSE(installer->CanInstall());
    EXPECT_TRUE(services->calls.empty());
}

}  // namespace
