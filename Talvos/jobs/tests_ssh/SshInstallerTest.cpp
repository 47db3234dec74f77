// The SSH installer, the installation manager and the uname probe against a
// real sshd on port 22 of the test's own network namespace.

#include "SshTestSupport.h"
#include "CTestTempDir.h"
#include "KvNetns.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "jobs/CAgentInstallManager.h"
#include "jobs/CAgentUnixSSHInstaller.h"
#include "jobs/CFileRefCntChecker.h"
#include "jobs/SshProbe.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "sessions/CAgentConnectEventID.h"
#include "sessions/CEventListeners.h"
#include "sessions/CSshKeyStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace sshtest;

std::string ReadText(const fs::path& path) { return CTestSshd::Read(path.string()); }

// The process-wide part: one data directory (the server's paths are read
// once per process), the packages, the server log at debug level, and sshd
// with its users once a case inside the namespace asks for it.
class Environment {
public:
    static Environment& Get() {
        static Environment environment;
        return environment;
    }

    fs::path Root() const { return m_temp.Path(); }
    fs::path Data() const { return Root() / "data"; }
    fs::path Record() const { return Root() / "record" / "out"; }
    fs::path KnownHosts() const { return Data() / "ssh" / "known_hosts"; }
    std::string ServerLog() const { return ReadText(Root() / "server.log"); }

    CTestSshd* Sshd() {
        std::call_once(m_sshdOnce, [this] {
            auto sshd = std::make_unique<CTestSshd>(m_temp.Dir("sshd"));
            AddTestUsers(*sshd, Root());
            if (sshd->Start()) m_sshd = std::move(sshd);
        });
        return m_sshd.get();
    }

    void SetMode(const std::string& mode) {
        CTestSshd::Write(Root() / "mode", mode, 0644);
        fs::remove(Record());
    }
    void TrustLoopbackOnly() {
        fs::create_directories(KnownHosts().parent_path());
        CTestSshd::Write(KnownHosts(), m_sshd ? m_sshd->KnownHostsLine("127.0.0.1") : "", 0600);
    }
    void WriteFileList(const std::string& text) { CTestSshd::Write(Data() / "talvosfiles.ini", text, 0644); }
    void WriteStandardFileList() {
        WriteFileList(
            "[UnixAgent]\nFile 0=agent\\UnixAgent\\agent.tgz\n[MacAgent]\nFile 0=agent\\MacAgent\\agent.tgz\n");
    }

private:
    Environment() : m_temp("kvssh") {
        fs::create_directories(Data());
        fs::create_directories(Root() / "server");
        CTestSshd::Write(Root() / "registry.ini",
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nServerPath=" +
                             (Root() / "server").string() + "\nServerDataPath=" + Data().string() + "\n",
                         0644);
        setenv("ORLANI_REGISTRY", (Root() / "registry.ini").c_str(), 1);
        PrepareScratch(Root());

        MakeAgentPackage(Root(), Data(), "UnixAgent", "unix");
        MakeAgentPackage(Root(), Data(), "MacAgent", "mac");
        WriteStandardFileList();

        if (!GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE))) throw std::runtime_error("no messages.txt");
        SetMessageLocalizer(&GetLocalizer());
        SetExceptionLocalizer(&GetLocalizer());
        m_log.initlog(Utf8ToWide((Root() / "server.log").string()),
                      CKvLoggerConfiguration(KvLogDebug, L"%loglevel% %logstring%\n"));
        CKvLogger::setInstance(&m_log);
    }

    CTestTempDir m_temp;
    CKvLogger m_log;
    std::once_flag m_sshdOnce;
    std::unique_ptr<CTestSshd> m_sshd;
};

std::unique_ptr<CServerServiceConfig> MakeConfig(const fs::path& file, const std::wstring& policy = L"strict",
                                                 int installTimeout = 60) {
    auto config = std::make_unique<CServerServiceConfig>(Utf8ToWide(file.string()));
    config->manual_set(L"soap", L"server_uri", L"http://127.0.0.1:7000");
    config->manual_set(L"soap", L"evhost_uri", L"http://127.0.0.1:7005");
    config->manual_set(L"communication", L"update_uri", L"http://updates.example/agent files");
    config->manual_set(L"server.communication", L"agentport", L"7030");
    config->manual_set(L"server.communication", L"ssh_check_timeout", L"20");
    config->manual_set(L"server.communication", L"ssh_install_timeout", std::to_wstring(installTimeout));
    config->manual_set(L"server.communication", L"ssh_host_key_policy", policy);
    return config;
}

// Stands in for the agent's registration: once the install script has run,
// the awaited registration is signalled.
class RegistrationOnRecord {
public:
    RegistrationOnRecord(CEventListeners& listeners, const fs::path& record) {
        m_thread = std::thread([this, &listeners, record] {
            for (int i = 0; i < 1200 && !m_stop; ++i) {
                if (fs::exists(record)) {
                    listeners.Signal(CAgentConnectEventID(kGuid));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~RegistrationOnRecord() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Whether a process of the machine has the text in its argument vector.
bool AnyProcessArgvHolds(const std::string& text) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string argv = ReadText(entry.path() / "cmdline");
        std::replace(argv.begin(), argv.end(), '\0', ' ');
        if (argv.find(text) != std::string::npos) return true;
    }
    return false;
}

// Bounded wait until no SSH program of the server runs any more.
bool SshProgramsEnd(const fs::path& knownHosts) {
    const std::string mark = "UserKnownHostsFile=" + knownHosts.string();
    for (int i = 0; i < 500; ++i) {
        if (!AnyProcessArgvHolds(mark)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Recorded {
    std::map<std::string, std::string> values;
    std::vector<std::string> args;
};

Recorded ReadRecord() {
    Recorded r;
    std::ifstream in(Environment::Get().Record());
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "arg")
            r.args.push_back(value);
        else
            r.values[key] = value;
    }
    return r;
}

class SshInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        env = &Environment::Get();
        ASSERT_NE(env->Sshd(), nullptr) << "sshd did not start";
        env->TrustLoopbackOnly();
        env->WriteStandardFileList();
        env->SetMode("record");
        config = MakeConfig(env->Root() / "vek.conf");
    }

    AgentInstallTarget Target(const std::wstring& login, const std::wstring& credential,
                              const std::wstring& netName = L"127.0.0.1") {
        AgentInstallTarget t;
        t.nodeLog = &nodeLog;
        t.netName = netName;
        t.address = CIpAddress::Resolve(L"127.0.0.1");
        t.displayName = L"PC \"one\" $(touch /tmp/kvpwned); 'two' `id`";
        t.agentGuid = kGuid;
        t.login = login;
        t.credential = credential;
        t.setupConfig = L"[general]$use_pull_mode=false";
        t.productConfig = L"[general]$use_pull_mode=true$port=5$note=it's \"quoted\" & $HOME";
        return t;
    }
    SshInstallerOptions Options(uint32_t waitMs = 60000) {
        SshInstallerOptions o;
        o.registrations = &listeners;
        o.config = config.get();
        o.registrationWaitMs = waitMs;
        return o;
    }
    static std::wstring Password() { return Utf8ToWide(kPassword); }

    Environment* env = nullptr;
    std::unique_ptr<CServerServiceConfig> config;
    CEventListeners listeners;
    RecordingLog nodeLog;
};

TEST_F(SshInstallerTest, APasswordLoginInstallsThroughSudoWithEveryValueIntactAndLeavesNothingBehind) {
    const AgentInstallTarget target = Target(L"kvinst", Password());
    {
        CAgentUnixSSHInstaller installer(target, Options());
        ASSERT_TRUE(installer.CanInstall()) << nodeLog.Text();
        EXPECT_EQ(installer.GetSystemKind(), CAgentUnixSSHInstaller::kUnix);
        RegistrationOnRecord registration(listeners, env->Record());
        ASSERT_NO_THROW(installer.Install()) << nodeLog.Text();
    }
    const Recorded r = ReadRecord();
    EXPECT_EQ(r.values.at("label"), "unix");
    EXPECT_EQ(r.values.at("uid"), "0");
    EXPECT_EQ(r.values.at("sudo_user"), "kvinst");
    EXPECT_EQ(r.values.at("leak"), "no") << "the password stood in a process's argument vector";

    const std::string script = r.values.at("script");
    ASSERT_EQ(script.rfind("/tmp/talvos-agent.", 0), 0u) << script;
    const std::string dir = script.substr(0, script.size() - std::string("/agent/install").size());
    EXPECT_FALSE(fs::exists(dir)) << "the private directory stayed";
    const std::vector<std::string> expected = {
        "--fast",
        "--inf=" + dir + "/agent/vekpkg/setup.inf",
        "--agent_port=7030",
        "--server_uri=http://127.0.0.1:7000",
        "--evhost_uri=http://127.0.0.1:7005",
        "--update_uri=http://updates.example/agent files",
        "--display_name=" + WideToUtf8(target.displayName),
        "--network_name=127.0.0.1",
        "--guid=" + WideToUtf8(kGuid),
        "--product_config=" + WideToUtf8(target.productConfig),
    };
    EXPECT_EQ(r.args, expected);
    EXPECT_FALSE(fs::exists("/tmp/kvpwned"));

    for (long id : {7275L, 7276L, 7269L, 7279L, 7414L, 7415L, 7416L, 7417L, 7418L, 7419L, 7420L, 7421L, 7422L, 7423L})
        EXPECT_TRUE(nodeLog.Has(id)) << id << "\n" << nodeLog.Text();
    for (const auto& line : nodeLog.Lines())
        EXPECT_NE(line.find(target.displayName + L" Setup: "), std::wstring::npos) << WideToUtf8(line);
    EXPECT_NE(nodeLog.Text().find(L"Linux"), std::wstring::npos) << "7269 names the uname text";
    EXPECT_EQ(env->ServerLog().find(kPassword), std::string::npos) << "the password reached the server log";
    EXPECT_NE(env->ServerLog().find("Executing:"), std::string::npos);
}

TEST_F(SshInstallerTest, DarwinTakesTheMacPackageAndRootRunsWithoutSudo) {
    struct Case {
        std::wstring login;
        std::string label;
        std::string uid;
        std::string sudoUser;
        CAgentUnixSSHInstaller::SystemKind kind;
    };
    const Case cases[] = {
        {L"kvmac", "mac", "0", "kvmac", CAgentUnixSSHInstaller::kMac},
        {L"Root", "unix", "2102", "", CAgentUnixSSHInstaller::kUnix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.login));
        env->SetMode("record");
        CAgentUnixSSHInstaller installer(Target(c.login, Password()), Options());
        ASSERT_TRUE(installer.CanInstall()) << nodeLog.Text();
        EXPECT_EQ(installer.GetSystemKind(), c.kind);
        RegistrationOnRecord registration(listeners, env->Record());
        ASSERT_NO_THROW(installer.Install()) << nodeLog.Text();
        const Recorded r = ReadRecord();
        EXPECT_EQ(r.values.at("label"), c.label);
        EXPECT_EQ(r.values.at("uid"), c.uid);
        EXPECT_EQ(r.values.at("sudo_user"), c.sudoUser);
    }
}

TEST_F(SshInstallerTest, AKeyLogsInAsRootAndGoesWithTheLastInstallerThatUsesIt) {
    for (const std::string passPhrase : {"", "key phrase 2"}) {
        SCOPED_TRACE(passPhrase);
        env->SetMode("record");
        const fs::path key = env->Sshd()->AuthorizeNewKey("root", passPhrase);
        CSshKeyStore store;
        std::wstring keyPath;
        const std::wstring identifier = store.CreateKey(Utf8ToWide(passPhrase), keyPath);
        fs::copy_file(key, WideToUtf8(keyPath), fs::copy_options::overwrite_existing);
        {
            CAgentUnixSSHInstaller other(Target(L"kvinst", identifier), Options());
            {
                CAgentUnixSSHInstaller installer(Target(L"kvinst", identifier), Options());
                ASSERT_TRUE(installer.CanInstall()) << nodeLog.Text();
                RegistrationOnRecord registration(listeners, env->Record());
                ASSERT_NO_THROW(installer.Install()) << nodeLog.Text();
            }
            EXPECT_TRUE(fs::exists(WideToUtf8(keyPath))) << "another installer still uses the key";
        }
        EXPECT_FALSE(fs::exists(WideToUtf8(keyPath)));
        const Recorded r = ReadRecord();
        EXPECT_EQ(r.values.at("uid"), "0");
        EXPECT_EQ(r.values.at("sudo_user"), "");
    }
}

TEST_F(SshInstallerTest, AFailingInstallStepFailsWithItsMessageAndTheTargetIsCleanedUpAllTheSame) {
    struct Case {
        std::string mode;
        int timeout;
        std::wstring text;
    };
    const Case cases[] = {
        {"stderr", 60, L"install: disk full"},
        {"hang", 3, L"The program did not end in time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        env->SetMode(c.mode);
        auto shortConfig = MakeConfig(env->Root() / "vek-short.conf", L"strict", c.timeout);
        SshInstallerOptions options = Options();
        options.config = shortConfig.get();
        CAgentUnixSSHInstaller installer(Target(L"kvinst", Password()), options);
        ASSERT_TRUE(installer.CanInstall()) << nodeLog.Text();
        try {
            installer.Install();
            ADD_FAILURE() << "the install step did not fail";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(MessageIdOf(e), 7272) << WideToUtf8(e.text());
            EXPECT_NE(e.text().find(c.text), std::wstring::npos) << WideToUtf8(e.text());
        }
        const std::string script = ReadRecord().values["script"];
        ASSERT_FALSE(script.empty());
        EXPECT_FALSE(fs::exists(fs::path(script).parent_path().parent_path())) << script;
        EXPECT_TRUE(nodeLog.Has(7421)) << nodeLog.Text();
        EXPECT_FALSE(nodeLog.Has(7422));
        EXPECT_TRUE(SshProgramsEnd(env->KnownHosts())) << "an SSH program outlived its step";
    }
}

TEST_F(SshInstallerTest, WithoutARegistrationTheInstallationFailsWith2520) {
    CAgentUnixSSHInstaller installer(Target(L"kvinst", Password()), Options(300));
    ASSERT_TRUE(installer.CanInstall());
    try {
        installer.Install();
        ADD_FAILURE() << "no registration came";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 2520);
    }
    EXPECT_TRUE(nodeLog.Has(7422));
    EXPECT_FALSE(nodeLog.Has(7423));
}

TEST_F(SshInstallerTest, AnUnknownHostKeyIsRefusedUnderStrictAndTrustedOnFirstUseOnlyWithAcceptNew) {
    struct Case {
        std::wstring policy;
        bool accepted;
    };
    for (const Case& c : {Case{L"strict", false}, Case{L"accept-new", true}}) {
        SCOPED_TRACE(WideToUtf8(c.policy));
        env->TrustLoopbackOnly();
        auto policyConfig = MakeConfig(env->Root() / "vek-policy.conf", c.policy);
        SshInstallerOptions options = Options();
        options.config = policyConfig.get();
        RecordingLog log;
        AgentInstallTarget target = Target(L"kvinst", Password(), L"localhost");
        target.nodeLog = &log;
        CAgentUnixSSHInstaller installer(target, options);
        EXPECT_EQ(installer.CanInstall(), c.accepted) << log.Text();
        EXPECT_EQ(log.Has(7278), !c.accepted) << log.Text();
        EXPECT_EQ(ReadText(env->KnownHosts()).find("localhost") != std::string::npos, c.accepted);
    }
}

TEST_F(SshInstallerTest, ARefusedLoginOrUnknownKeySaysSoAndTheComputerIsNotTakenForSsh) {
    struct Case {
        std::wstring netName;
        std::wstring password;
        std::wstring reason;
    };
    const Case cases[] = {
        {L"127.0.0.1", L"wrong password", L"login failed"},
        {L"localhost", Password(), L"login failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.reason));
        RecordingLog log;
        AgentInstallTarget target = Target(L"kvinst", c.password, c.netName);
        target.nodeLog = &log;
        CAgentUnixSSHInstaller installer(target, Options());
        EXPECT_FALSE(installer.CanInstall());
        EXPECT_TRUE(log.Has(7278));
        EXPECT_NE(log.Text().find(c.reason), std::wstring::npos) << log.Text();
    }
}

TEST_F(SshInstallerTest, AClosedSshPortLeadsToTheWindowsInstallerAndThenTo7285) {
    // sshd listens on 127.0.0.1 only.
    CAgentInstallManager manager(nullptr, &nodeLog, L"127.0.0.2", CIpAddress::Resolve(L"127.0.0.2"), L"PC2", kGuid,
                                 nullptr, L"kvinst", Password(), L"", L"", Options());
    try {
        manager.Install();
        ADD_FAILURE() << "no installer should accept";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7285);
    }
    const std::vector<long> ids = nodeLog.Ids();
    ASSERT_GE(ids.size(), 2u) << nodeLog.Text();
    EXPECT_EQ(ids[0], 7275);
    EXPECT_EQ(ids[1], 7277);
    EXPECT_FALSE(nodeLog.Has(7276));
}

TEST_F(SshInstallerTest, TheUnameProbeAnswersOnlyForRootAndTheStrictHostKey) {
    const fs::path key = env->Sshd()->AuthorizeNewKey("root", "");
    CSshKeyStore store;
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(L"", keyPath);
    fs::copy_file(key, WideToUtf8(keyPath), fs::copy_options::overwrite_existing);
    std::wstring output;
    EXPECT_TRUE(RunUnameOverSsh(*config, CIpAddress::Resolve(L"127.0.0.1"), L"root", identifier, output));
    EXPECT_EQ(output, L"Linux");
    EXPECT_FALSE(RunUnameOverSsh(*config, CIpAddress::Resolve(L"127.0.0.1"), L"kvinst", Password(), output));
    EXPECT_FALSE(RunUnameOverSsh(*config, CIpAddress::Resolve(L"127.0.0.2"), L"root", identifier, output));
    store.Remove(identifier);
}

// The package list is checked before anything runs on the target.
TEST(SshInstallerPackageTest, AFileListThatNamesNoPackageInTheDataDirectoryStopsBeforeAnyCopy) {
    Environment& env = Environment::Get();
    struct Case {
        std::string list;
        long id;
    };
    const Case cases[] = {
        {"[UnixAgent]\nFile 0=..\\..\\etc\\passwd.tgz\n", 2518},
        {"[UnixAgent]\nFile 0=/etc/passwd.tgz\n", 2518},
        {"[UnixAgent]\nFile 0=.tgz\n", 2518},
        {"[UnixAgent]\nFile 0=agent\\UnixAgent\\missing.tgz\n", 2519},
        {"[MacAgent]\nFile 0=agent\\MacAgent\\agent.tgz\n", 2519},
        {"", 2519},
    };
    auto config = MakeConfig(env.Root() / "vek-list.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        env.WriteFileList(c.list);
        CEventListeners listeners;
        RecordingLog log;
        AgentInstallTarget target;
        target.nodeLog = &log;
        target.netName = L"127.0.0.1";
        target.address = CIpAddress::Resolve(L"127.0.0.1");
        target.agentGuid = kGuid;
        target.login = L"kvinst";
        target.credential = L"pw";
        SshInstallerOptions options;
        options.registrations = &listeners;
        options.config = config.get();
        CAgentUnixSSHInstaller installer(target, options);
        try {
            installer.Install();
            ADD_FAILURE() << "the list was taken";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(MessageIdOf(e), c.id) << WideToUtf8(e.text());
        }
        EXPECT_FALSE(log.Has(7414)) << log.Text();
    }
    env.WriteStandardFileList();
}

// Names that could change a command are refused before any program runs.
TEST(SshInstallerPackageTest, HostsAndLoginsThatAreNoPlainNamesAreRefusedBeforeAnyProgramRuns) {
    Environment& env = Environment::Get();
    auto config = MakeConfig(env.Root() / "vek-names.conf");
    struct Case {
        std::wstring netName;
        std::wstring login;
    };
    const Case cases[] = {
        {L"pc1;reboot", L"kvinst"},    {L"pc1 -oProxyCommand=x", L"kvinst"},
        {L"$(id)", L"kvinst"},         {L"pc1\nx", L"kvinst"},
        {L"-pc1", L"kvinst"},          {L"pc1", L"kv\"inst"},
        {L"pc1", L"kv;inst"},          {L"pc1", L"$(id)"},
        {L"pc1", L"-oProxyCommand=x"}, {L"pc1", L"kv inst\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.netName + L" / " + c.login));
        RecordingLog log;
        AgentInstallTarget target;
        target.nodeLog = &log;
        target.netName = c.netName;
        target.address = CIpAddress::Resolve(L"127.0.0.1");
        target.agentGuid = kGuid;
        target.login = c.login;
        target.credential = L"pw";
        SshInstallerOptions options;
        options.config = config.get();
        CAgentUnixSSHInstaller installer(target, options);
        EXPECT_THROW(installer.CanInstall(), Exception);
        EXPECT_THROW(installer.Install(), Exception);
        EXPECT_FALSE(log.Has(7276));
        EXPECT_FALSE(log.Has(7414));
    }
}

}  // namespace
