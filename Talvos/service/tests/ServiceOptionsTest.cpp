/*
 * Tests the service shell around the server: its command-line options, the SSL certificate check,
 * the start and stop of a run, module versions and the built program itself. Fakes stand in for
 * the session manager, the SOAP interface and the accounts; they write their calls into one shared
 * trace, so a test can compare the exact order across objects. The fixtures give the service a
 * temporary data directory, where vek.conf and the logs show the lasting effects. The last group
 * starts the real program as a process and judges it by its exit code, its configuration file and
 * its log.
 */
#include "ShellTestSupport.h"

#include "service/CKvCriticalException.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerService.h"
#include "service/ComponentTable.h"
#include "service/ModuleVersion.h"
#include "service/ModuleVersions.h"

#include "corlibw/BasicXmlConfig.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// ---- fakes of the parts behind the service shell ---------------------------

struct Trace {
    std::vector<std::string> calls;
    void Add(const std::string& call) { calls.push_back(call); }
};

// Plays the listeners. It can refuse Init, throw from it, or report a listener failure after a
// number of polls. The settings must be made before Init, which is why the factory offers a hook
// for them.
class FakeInterface : public IServerInterface {
public:
    explicit FakeInterface(Trace& trace) : m_trace(trace) {}
    // The destructor is traced too, because the tests check that the interface goes away after the
    // shutdown and before its manager.
    ~FakeInterface() override { m_trace.Add("~interface"); }
    bool Init() override {
        m_trace.Add("Init");
        // The call is traced before the throw, so a failed Init still shows up in the expected
        // order.
        if (initThrows) {
            CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
            e.OnMessage(L"listener address in use");
            throw e;
        }
        return initResult;
    }
    bool Start() override {
        m_trace.Add("Start");
        return true;
    }
    bool Stop() override {
        m_trace.Add("interface.Stop");
        return true;
    }
    const Exception* GetListenerException() const override {
        // The counter is mutable because the interface declares this method const.
        ++polls;
        // With failAfterPolls = 2 the first poll gives null and the second returns the failure.
        // The pointer leads to a member, so it is valid as long as the interface lives.
        return failAfterPolls && polls >= *failAfterPolls ? &listenerFailure : nullptr;
    }

    bool initResult = true;
    bool initThrows = false;
    // Left empty, the listeners do not fail however often they are polled.
    std::optional<int> failAfterPolls;
    mutable int polls = 0;
    Exception listenerFailure{L"accept failed on the synchronous port", 98};

private:
    Trace& m_trace;
};

// Owns the interface once it is handed over and keeps a log file of its own, apart from the
// process log. That lets the tests see which of the two logs a failure went to.
class FakeSessionManager : public IServerSessionManager {
public:
    FakeSessionManager(Trace& trace, const fs::path& logFile) : m_trace(trace) {
        // The format leaves out the time, so that the tests can compare the log's text in full.
        m_log.initlog(Utf8ToWide(logFile.string()), CKvLoggerConfiguration(KvLogDebug, L"%loglevel% %logstring%\n"));
    }
    ~FakeSessionManager() override {
        // Members are destroyed after the destructor's body. Without this reset "~manager" would
        // be traced ahead of "~interface".
        m_interface.reset();
        m_trace.Add("~manager");
    }
    void SetInterface(std::unique_ptr<IServerInterface> soapInterface) override {
        m_interface = std::move(soapInterface);
    }
    IServerInterface* GetInterface() override { return m_interface.get(); }
    bool Stop() override {
        m_trace.Add("manager.Stop");
        // Thrown after the call was traced; the service must still go on with the remaining steps
        // of the stop.
        if (stopThrows) throw Exception(L"the node tree could not be saved", 5);
        return true;
    }
    bool Shutdown() override {
        m_trace.Add("manager.Shutdown");
        return true;
    }
    CKvLogger& GetLogFile() override { return m_log; }

    bool stopThrows = false;

private:
    Trace& m_trace;
    CKvLogger m_log;
    std::unique_ptr<IServerInterface> m_interface;
};

// Knows a single account, "admin" with id 0, and records changes without keeping them.
class FakeAccounts : public IServerAccounts {
public:
    explicit FakeAccounts(Trace& trace) : m_trace(trace) {}
    bool SetUserName(int32_t userId, const std::wstring& name) override {
        m_trace.Add("SetUserName " + std::to_string(userId) + " " + WideToUtf8(name));
        return userId == 0;
    }
    bool SetPassword(int32_t userId, const std::wstring& password, bool notify) override {
        m_trace.Add("SetPassword " + std::to_string(userId) + " " + WideToUtf8(password) + (notify ? " notify" : ""));
        return true;
    }
    bool FindAccountByName(const std::wstring& name, int32_t& userId) override {
        // The name is compared in lower case, so "ADMIN" finds the existing account and has its
        // password changed instead of adding a second one.
        if (getLower(name) != L"admin") return false;
        userId = 0;
        return true;
    }
    void AddAccount(const std::wstring& name, const std::wstring& permissions, const std::wstring& password) override {
        m_trace.Add("AddAccount " + WideToUtf8(name) + " " + WideToUtf8(permissions) + " " + WideToUtf8(password));
    }
    void Save() override { m_trace.Add("Save"); }

private:
    Trace& m_trace;
};

// Makes the fakes at the points where the service asks for the real parts. The hooks are read at
// creation, so a test sets them before it calls Run.
class FakeCore : public IServerCoreFactory {
public:
    FakeCore(Trace& trace, const fs::path& managerLog) : m_trace(trace), m_managerLog(managerLog) {}
    std::unique_ptr<IServerSessionManager> CreateSessionManager(CServerServiceConfig& config) override {
        // The port in the trace shows that the stored configuration reached the factory.
        m_trace.Add("CreateSessionManager port " + std::to_string(config.GetServerPort()));
        // A throw from here happens before a manager exists, so there is nothing to stop and no
        // manager log to write to.
        if (startFailure) startFailure();
        auto manager = std::make_unique<FakeSessionManager>(m_trace, m_managerLog);
        manager->stopThrows = managerStopThrows;
        return manager;
    }
    std::unique_ptr<IServerInterface> CreateInterface(IServerSessionManager&) override {
        m_trace.Add("CreateInterface");
        auto soapInterface = std::make_unique<FakeInterface>(m_trace);
        // Runs before the interface is given away, the last moment at which the fake's own type is
        // still at hand.
        if (configureInterface) configureInterface(*soapInterface);
        return soapInterface;
    }
    std::unique_ptr<IServerAccounts> OpenAccounts(CServerServiceConfig&) override {
        m_trace.Add("OpenAccounts");
        return std::make_unique<FakeAccounts>(m_trace);
    }

    std::function<void()> startFailure;
    std::function<void(FakeInterface&)> configureInterface;
    bool managerStopThrows = false;

private:
    Trace& m_trace;
    fs::path m_managerLog;
};

// The service with a short poll and a run that lasts a number of polls.
class TestService : public CServerService {
public:
    using CServerService::CServerService;
    // Answers true runChecks times and then false, so the default of 3 lets three checks pass and
    // the fourth ends the run. The counter is not reset, so each service object is good for one
    // run.
    bool CheckRun() override { return m_checks++ < runChecks; }
    int runChecks = 3;

protected:
    // Keeps the wait between two polls short; a listener test allows up to 1000 checks.
    int GetPollInterval() const override { return 1; }

private:
    int m_checks = 0;
};

// ---- the fixture ----------------------------------------------------------------

class ServiceOptions : public ::testing::Test {
protected:
    ServiceOptions() : m_core(m_trace, m_dir / "manager.log") { fs::create_directories(m_dir / "data"); }

    // Constructing the service already writes vek.conf with its defaults. Several tests call this
    // for that effect alone and drop the result.
    std::unique_ptr<TestService> MakeService() {
        return std::make_unique<TestService>(m_core, m_dir.wfile("program"), m_dir.wfile("data"));
    }
    // Runs the options through the service's command-line handling.
    bool Handle(std::vector<std::wstring> arguments) {
        // The program name goes in first because options start at index 1. It must also happen
        // before the pointers are taken, since inserting moves the strings.
        arguments.insert(arguments.begin(), L"talvos");
        std::vector<const wchar_t*> argv;
        for (const std::wstring& a : arguments) argv.push_back(a.c_str());
        auto service = MakeService();
        return service->HandleCommands(static_cast<int>(argv.size()), argv.data());
    }
    // Reads the file anew at every call, so it shows what was saved and not what a service holds
    // in memory.
    std::wstring Saved(const wchar_t* section, const wchar_t* key) const {
        return BasicXmlConfig(m_dir.wfile("data/vek.conf"), true).find_value(section, key);
    }
    fs::path ConfigFile() const { return m_dir / "data/vek.conf"; }

    // The order of these members matters: m_core is built with the trace and the directory and
    // keeps a reference to the trace, so both must be constructed before it and outlive it.
    TempDir m_dir;
    Trace m_trace;
    FakeCore m_core;
};

// The answer and the stored value are checked apart from each other, because --evhost_uri is
// stored like the others while HandleCommands answers false for it.
TEST_F(ServiceOptions, OptionsWriteTheirSettings) {
    const struct {
        const wchar_t* argument;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        bool handled;
    } cases[] = {
        {L"--interface=127.0.0.1", L"communication", L"ip", L"127.0.0.1", true},
        {L"--server_port=7000", L"server.communication", L"port", L"7000", true},
        {L"--async_port=7002", L"server.communication", L"soapasync", L"7002", true},
        {L"--agent_port=7030", L"server.communication", L"agentport", L"7030", true},
        {L"--update_uri=http://u/", L"communication", L"update_uri", L"http://u/", true},
        {L"--test_update_uri=http://t/", L"communication", L"test_update_uri", L"http://t/", true},
        {L"--evhost_uri=http://ev:7005", L"soap", L"evhost_uri", L"http://ev:7005", false},
        {L"--server_uri=http://srv:7000", L"soap", L"server_uri", L"http://srv:7000", true},
        {L"--gux_uri=http://gux", L"soap", L"gux_uri", L"http://gux", true},
        {L"--gux_uri_async=http://gux:2", L"server.soap", L"gux_uri_async", L"http://gux:2", true},
        {L"--sslcertificate=/etc/key.pem", L"soap", L"ssl_key_file", L"/etc/key.pem", true},
        {L"--sslpassword=EncodedForm", L"soap", L"ssl_passwd", L"EncodedForm", true},
        // Names compare without case; values keep theirs and are not checked.
        {L"--SERVER_PORT=not a number", L"server.communication", L"port", L"not a number", true},
        {L"--Update_Uri=HTTP://Mixed/Case", L"communication", L"update_uri", L"HTTP://Mixed/Case", true},
        // A quoted value may hold "=" and loses its quotes.
        {L"--update_uri='a=b'", L"communication", L"update_uri", L"a=b", true},
        {L"--update_uri=\"a=b\"", L"communication", L"update_uri", L"a=b", true},
    };
    for (const auto& c : cases) {
        // With the file gone, both the value and the mode 0600 must come from this one call.
        fs::remove(ConfigFile());
        EXPECT_EQ(Handle({c.argument}), c.handled) << c.argument;
        EXPECT_EQ(Saved(c.section, c.key), c.value) << c.argument;
        EXPECT_EQ(FileMode(ConfigFile()), 0600u) << c.argument;
    }
    // Plain settings are handled without making a manager, an interface or an account repository.
    EXPECT_TRUE(m_trace.calls.empty());
}

// Each option must keep what the ones before it wrote, down to the final save.
TEST_F(ServiceOptions, SeveralOptionsAreSavedTogether) {
    EXPECT_TRUE(Handle({L"--server_port=7000", L"--async_port=7002", L"--agent_port=7030"}));
    EXPECT_EQ(Saved(L"server.communication", L"port"), L"7000");
    EXPECT_EQ(Saved(L"server.communication", L"soapasync"), L"7002");
    EXPECT_EQ(Saved(L"server.communication", L"agentport"), L"7030");
}

// An option counts when it is a known name, one "=" and a value. A second "=" outside quotes makes
// the argument invalid as a whole, so "--server_port=7000=7001" stores neither number.
TEST_F(ServiceOptions, ArgumentsThatAreNotOneSettingAreIgnored) {
    MakeService();  // writes the file with its two construction defaults
    // The same inode afterwards is taken as the sign that no save has replaced the file.
    const ino_t before = FileInode(ConfigFile());
    ASSERT_NE(before, 0u);
    for (const wchar_t* argument : {L"--update_uri=a=b", L"--update_uri=", L"--update_uri", L"--unknown=x", L"plain",
                                    L"=value", L"--server_port=7000=7001"}) {
        EXPECT_FALSE(Handle({argument})) << argument;
        EXPECT_EQ(FileInode(ConfigFile()), before) << argument << " rewrote the file";
    }
    EXPECT_EQ(Saved(L"communication", L"update_uri"), L"");
    EXPECT_EQ(Saved(L"server.communication", L"port"), L"");
}

// Quotes around the password are taken off, even when doubled, but a lone quote mark is a password
// in itself.
TEST_F(ServiceOptions, TheMirrorPasswordIsStoredEncoded) {
    const struct {
        const wchar_t* argument;
        const wchar_t* plain;
    } cases[] = {
        {L"--guxpassword=mirror", L"mirror"},
        {L"--guxpassword=\"\"quoted\"\"", L"quoted"},
        {L"--guxpassword=\"", L"\""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Handle({c.argument})) << c.argument;
        const std::wstring stored = Saved(L"server.general", L"guxpassword");
        EXPECT_EQ(stored.size(), 100u) << c.argument;
        // The encoded text is compared after decoding, and the length shows that the plain
        // password was not what was stored.
        EXPECT_EQ(Utf8ToWide(DecodeStringA(WideToUtf8(stored))), c.plain) << c.argument;
    }
}

// These options open the accounts and leave vek.conf alone. HandleCommands answers true for them
// even when the value is malformed.
TEST_F(ServiceOptions, AccountOptionsGoToTheAccountRepository) {
    MakeService();
    const ino_t before = FileInode(ConfigFile());
    // --createaccount needs exactly a name and a password. "ADMIN,changed" meets the existing
    // account 0 and becomes a password change, while "Bob,secret" is added with the permissions
    // "All". One or three pieces open the repository and change nothing.
    const struct {
        const wchar_t* argument;
        std::vector<std::string> calls;
    } cases[] = {
        {L"--adminuserlogin=root", {"OpenAccounts", "SetUserName 0 root", "Save"}},
        {L"--adminuserpassword=pw", {"OpenAccounts", "SetPassword 0 pw"}},
        {L"--adminuserpassword=\"\"pw\"\"", {"OpenAccounts", "SetPassword 0 pw"}},
        {L"--adminuserpassword=\"", {"OpenAccounts", "SetPassword 0 \""}},
        {L"--createaccount=Bob,secret", {"OpenAccounts", "AddAccount Bob All secret"}},
        {L"--createaccount=ADMIN,changed", {"OpenAccounts", "SetPassword 0 changed"}},
        {L"--createaccount=Carol Ann,\"p w\"", {"OpenAccounts", "AddAccount Carol Ann All p w"}},
        {L"--createaccount=one,two,three", {"OpenAccounts"}},
        {L"--createaccount=alone", {"OpenAccounts"}},
    };
    for (const auto& c : cases) {
        m_trace.calls.clear();
        EXPECT_TRUE(Handle({c.argument})) << c.argument;
        EXPECT_EQ(m_trace.calls, c.calls) << c.argument;
    }
    EXPECT_EQ(FileInode(ConfigFile()), before);
}

// Without a message file the built-in description is used; once the file is there, its
// SERVICE_DESCRIPTION text takes over.
TEST_F(ServiceOptions, DescriptionComesFromTheMessageFile) {
    EXPECT_EQ(MakeService()->GetDescription(), CServerService::kBuiltInDescription);
    WriteFile(m_dir / "program/messages.txt", "[TEXT][SERVICE_DESCRIPTION], 7406, \"The server of the system.\"\n");
    auto service = MakeService();
    EXPECT_EQ(service->GetDescription(), L"The server of the system.");
    EXPECT_EQ(service->GetServiceName(), L"Orlani Vek Center Server");
    EXPECT_EQ(service->GetDisplayName(), L"Orlani Dxr Server");
    EXPECT_EQ(service->GetConfigPath(), m_dir.wfile("data/vek.conf"));
    // Searching backwards from position 0 can match just at the start, so this tests that the path
    // begins with the data directory.
    EXPECT_EQ(service->GetPidFilePath().rfind(m_dir.wfile("data"), 0), 0u) << service->GetPidFilePath();
}

// ---- the SSL certificate check ---------------------------------------------------

// A PEM file with an EC key (encrypted with the password when there is one)
// and a self-signed certificate for it.
void WriteKeyFile(const fs::path& path, const std::string& password) {
    // The helper returns void because the ASSERT macros leave a function by a plain return. They
    // end this helper and not the test that called it.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid for one hour from now, long enough for the test and with no fixed date that could
    // pass.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // The issuer is the subject itself and the signature is made with the same key, which makes
    // the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    auto* pass = reinterpret_cast<unsigned char*>(const_cast<char*>(password.c_str()));
    // A null cipher writes the key unencrypted. The key and its certificate go into one file, as
    // the check is given a single path.
    PEM_write_PrivateKey(f, key, password.empty() ? nullptr : EVP_aes_256_cbc(), password.empty() ? nullptr : pass,
                         static_cast<int>(password.size()), nullptr, nullptr);
    PEM_write_X509(f, cert);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// "#" parts the path from the password and "##" stands for a real "#". So "my##key.pem#p##w" gives
// "my#key.pem" and "p#w". Quotes protect a "#" as well, and an empty piece at the start is
// dropped.
TEST(CSslServiceTest, TheCheckValueSplitsAtSingleHashes) {
    const struct {
        const wchar_t* value;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"key.pem#pw", {L"key.pem", L"pw"}},
        {L"my##key.pem#p##w", {L"my#key.pem", L"p#w"}},
        {L"key.pem#pw#more", {L"key.pem", L"pw", L"more"}},
        {L"key.pem##pw", {L"key.pem#pw"}},
        {L"#key.pem##", {L"key.pem#"}},
        {L"'a#b'#c", {L"a#b", L"c"}},
        {L"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CSslService::SplitCertificateCheck(c.value), c.pieces) << c.value;
}

TEST_F(ServiceOptions, ACheckWithTooFewPiecesFails) {
    // Exactly two pieces are needed. These values give one, three and one: "##" is a single piece
    // holding "#".
    for (const wchar_t* argument : {L"--checksslcert=key.pem", L"--checksslcert=a#b#c", L"--CHECKSSLCERT=##"}) {
        try {
            Handle({argument});
            ADD_FAILURE() << argument << " passed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.text(), L"Checking SSL connection with new certificate files failed: Not enough parameters "
                                L"to perform certificate check!");
            EXPECT_EQ(e.code(), -1);
        }
    }
}

// The check tries the key file with the given password and stores neither of them. The password
// arrives in its encoded form and must be decoded before it can open the key.
TEST_F(ServiceOptions, TheCheckSetsTheKeyUpWithTheDecodedPassword) {
    const fs::path key = m_dir / "key.pem";
    WriteKeyFile(key, "key pass");
    const std::wstring encoded = Utf8ToWide(EncodeStringA("key pass"));
    const std::wstring wrong = Utf8ToWide(EncodeStringA("other"));
    MakeService();
    const ino_t before = FileInode(ConfigFile());

    EXPECT_TRUE(Handle({L"--checksslcert=" + Utf8ToWide(key.string()) + L"#" + encoded}));
    // A passed check must not save the new file as the setting; that is left to --sslcertificate.
    EXPECT_EQ(FileInode(ConfigFile()), before);

    // One case has a password that does not fit the key, the other a path where no file exists.
    const std::wstring failing[] = {
        L"--checksslcert=" + Utf8ToWide(key.string()) + L"#" + wrong,
        L"--checksslcert=" + m_dir.wfile("missing.pem") + L"#" + encoded,
    };
    for (const std::wstring& argument : failing) {
        try {
            Handle({argument});
            ADD_FAILURE() << argument << " passed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.text().rfind(L"Checking SSL connection with new certificate files failed:", 0), 0u) << e.text();
            // Something must follow the fixed opening, so that the reason for the failure is not
            // lost.
            EXPECT_GT(e.text().size(), std::wcslen(L"Checking SSL connection with new certificate files failed:"));
            EXPECT_EQ(e.code(), -1);
            // The decoded password must not turn up in the error text, which may end up in a log.
            EXPECT_EQ(e.text().find(L"key pass"), std::wstring::npos);
        }
    }
}

// ---- the service body --------------------------------------------------------------

class ServiceRun : public ServiceOptions {
protected:
    // The service does not start without a valid port, so the tests of the run begin with one
    // stored.
    void SetUp() override {
        Handle({L"--server_port=7000"});
        m_trace.calls.clear();
    }
    std::string ManagerLog() const { return ReadFile(m_dir / "manager.log"); }
};

// The manager stops first, while the interface still exists, and shuts down after the interface
// has stopped. The interface is destroyed ahead of the manager that owns it.
const std::vector<std::string> kStopSequence = {"manager.Stop", "interface.Stop", "manager.Shutdown", "~interface",
                                                "~manager"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three checks pass and then the run ends by itself, which is the orderly case: the whole stop
// sequence and exit code 0.
TEST_F(ServiceRun, StartsPollsAndStopsInOrder) {
    auto service = MakeService();
    EXPECT_TRUE(service->OnInit(0, nullptr));
    service->Run();
    EXPECT_EQ(m_trace.calls,
              Join({"CreateSessionManager port 7000", "CreateInterface", "Init", "Start"}, kStopSequence));
    EXPECT_EQ(service->GetRunExitCode(), 0);
}

TEST_F(ServiceRun, WithoutAServerPortTheServerDoesNotStart) {
    CapturedLog log(m_dir / "process.log");
    // Zero, an empty text, a negative number, a number above 65535 and a word are all no port to
    // listen on.
    for (const wchar_t* port : {L"0", L"", L"-5", L"65536", L"none"}) {
        m_trace.calls.clear();
        // An option with nothing after "=" would be ignored, so the empty case is passed as a pair
        // of quotes. The store below then writes the raw text, so the case does not depend on how
        // the option was read.
        Handle({std::wstring(L"--server_port=") + (*port ? port : L"''")});
        BasicXmlConfig store(m_dir.wfile("data/vek.conf"), true);
        store.manual_set(L"server.communication", L"port", port);
        store.saveToFile();
        auto service = MakeService();
        service->Run();
        // The port is checked before the factory is asked for anything, so the trace stays empty.
        EXPECT_TRUE(m_trace.calls.empty()) << port;
        EXPECT_EQ(service->GetRunExitCode(), 1) << port;
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("critical The server does not start: no valid port"), std::string::npos) << text;
}

TEST_F(ServiceRun, AListenerFailureEndsTheRun) {
    // The first poll finds no failure and the second does, so the service has really been running
    // before it ends.
    m_core.configureInterface = [](FakeInterface& i) { i.failAfterPolls = 2; };
    auto service = MakeService();
    // Many more checks than polls, so the run ends through the listener and not through CheckRun.
    service->runChecks = 1000;
    service->Run();
    // A failed listener leads through the same full stop as an orderly end; the manager's log and
    // the exit code tell them apart.
    EXPECT_EQ(m_trace.calls,
              Join({"CreateSessionManager port 7000", "CreateInterface", "Init", "Start"}, kStopSequence));
    EXPECT_EQ(ManagerLog(), "critical accept failed on the synchronous port\n");
    EXPECT_EQ(service->GetRunExitCode(), 1);
}

TEST_F(ServiceRun, ACriticalStartFailureIsLoggedWithClassAndCode) {
    CapturedLog log(m_dir / "process.log");
    m_core.startFailure = [] { throw CKvCriticalException(); };
    auto service = MakeService();
    service->Run();
    // The manager was asked for but not made, so no stop call may follow.
    EXPECT_EQ(m_trace.calls, (std::vector<std::string>{"CreateSessionManager port 7000"}));
    const std::string text = log.Text();
    EXPECT_NE(text.find("critical "), std::string::npos) << text;
    // The log has to name the class and the code, as the exception is made here without a text of
    // its own.
    EXPECT_NE(text.find("CKvCriticalException"), std::string::npos) << text;
    EXPECT_NE(text.find("30011"), std::string::npos) << text;
    EXPECT_EQ(service->GetRunExitCode(), 1);
}

// Once the manager exists, a failure at a later step must still end in the full stop sequence, and
// its text goes to the manager's log.
TEST_F(ServiceRun, FailuresDuringTheStartStopWhatWasStarted) {
    // When Init refuses or throws, Start is missing from the trace but the stop is complete. When
    // the manager's Stop throws, the failure is logged and the interface is stopped and both are
    // destroyed as usual.
    const struct {
        const char* what;
        std::function<void(FakeCore&)> arrange;
        std::vector<std::string> calls;
        std::string managerLog;
    } cases[] = {
        {"listeners that cannot be built",
         [](FakeCore& c) { c.configureInterface = [](FakeInterface& i) { i.initResult = false; }; },
         Join({"CreateSessionManager port 7000", "CreateInterface", "Init"}, kStopSequence),
         "critical The server's SOAP listeners could not be set up.\n"},
        {"a localized failure",
         [](FakeCore& c) { c.configureInterface = [](FakeInterface& i) { i.initThrows = true; }; },
         Join({"CreateSessionManager port 7000", "CreateInterface", "Init"}, kStopSequence),
         "critical listener address in use\n"},
        {"a stop that fails", [](FakeCore& c) { c.managerStopThrows = true; },
         Join({"CreateSessionManager port 7000", "CreateInterface", "Init", "Start"}, kStopSequence),
         "critical Stopping the session manager failed: the node tree could not be saved\n"},
    };
    for (const auto& c : cases) {
        m_trace.calls.clear();
        // The factory is shared by the cases, so the hooks of the previous one have to be cleared
        // before the next is arranged.
        m_core.configureInterface = nullptr;
        m_core.managerStopThrows = false;
        c.arrange(m_core);
        // The log is compared as a whole, so text from the previous case must be gone.
        fs::remove(m_dir / "manager.log");
        auto service = MakeService();
        service->Run();
        EXPECT_EQ(m_trace.calls, c.calls) << c.what;
        EXPECT_EQ(ManagerLog(), c.managerLog) << c.what;
    }
}

// The manager's log does not exist yet at this point, so the process logger has to take the
// message.
TEST_F(ServiceRun, ALocalizedFailureBeforeTheManagerIsLoggedByTheProcessLogger) {
    CapturedLog log(m_dir / "process.log");
    m_core.startFailure = [] {
        CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
        e.OnMessage(L"no message file");
        throw e;
    };
    auto service = MakeService();
    service->Run();
    EXPECT_NE(log.Text().find("critical no message file"), std::string::npos) << log.Text();
    EXPECT_EQ(service->GetRunExitCode(), 1);
}

// ---- module versions -----------------------------------------------------------------

TEST(ModuleVersionTest, VersionTextsGiveFourNumbers) {
    const struct {
        const wchar_t* text;
        uint32_t parts[4];
    } cases[] = {
        {L"6.0.1.22", {6, 0, 1, 22}},
        {L"9.1", {9, 1, 0, 0}},
        {L"1.2.3.4.5", {1, 2, 3, 4}},
        {L"1..2", {1, 2, 0, 0}},
        {L"-", {0, 0, 0, 0}},
        {L"", {0, 0, 0, 0}},
        {L"4294967295.1", {4294967295u, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        const ModuleVersion v = ParseVersionNumbers(c.text);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ((std::vector<uint32_t>{v.major, v.minor, v.third, v.fourth}),
                  (std::vector<uint32_t>(std::begin(c.parts), std::end(c.parts))))
            << c.text;
    }
    // Parts compare as unsigned numbers from the first; equal is not below.
    EXPECT_TRUE(ModuleVersion(L"8.9.9.9") < ModuleVersion(L"9.0.0.0"));
    // Compared as text, "10" would come before "9".
    EXPECT_TRUE(ModuleVersion(L"9.0.0.9") < ModuleVersion(L"9.0.0.10"));
    EXPECT_FALSE(ModuleVersion(L"9.0.0.10") < ModuleVersion(L"9.0.0.9"));
    EXPECT_FALSE(ModuleVersion(L"9.0") < ModuleVersion(L"9.0.0.0"));
    // Equality goes by the four numbers and not by the text, so a missing part equals a written 0.
    EXPECT_TRUE(ModuleVersion(L"9.0") == ModuleVersion(L"9.0.0.0"));
    // Read as a signed number, 4294967295 would be -1 and come below 1.
    EXPECT_TRUE(ModuleVersion(L"1.0") < ModuleVersion(L"4294967295.0"));
}

// Uses the built program's own directory, so the first three records come from real modules.
TEST(ModuleVersionTest, ModuleRecordsOfTheServer) {
    const fs::path program = KV_TALVOS_PROGRAM;
    std::vector<CModuleVersionRecord> records;
    std::vector<std::wstring> names = GetServerModuleNames();
    names.push_back(L"missing.dll");
    // An empty name ends the list: the missing module before it still gets a record, the name
    // after it does not. That makes four records from six names.
    names.push_back(L"");
    names.push_back(L"after the end.dll");
    CollectModuleVersions(Utf8ToWide(program.parent_path().string()), names, records);
    ASSERT_EQ(records.size(), 4u);
    const wchar_t* const expectedNames[] = {L"talvos.exe", L"corlibw.dll", L"EnterpriseSoap.dll", L"missing.dll"};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].componentName, expectedNames[i]);
        EXPECT_EQ(records[i].progid, 0xFFFFFFFFu);
    }
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(records[i].version, L"-") << records[i].componentName;
        EXPECT_EQ(ParseVersionNumbers(records[i].version).major, 6u) << records[i].version;
    }
    // A module that cannot be read is kept with "-" in place of its version and details, so the
    // list still shows that it was looked for.
    EXPECT_EQ(records[3].version, L"-");
    EXPECT_EQ(records[3].details, L"-");
    EXPECT_EQ(GetModuleVersion(Utf8ToWide(program.string())).major, 6u);
    // Asking for the version of one missing file throws, whereas the collecting function above
    // turns the same case into a "-" record.
    EXPECT_THROW(GetModuleVersion(Utf8ToWide((program.parent_path() / "missing").string())), Exception);
}

// ---- the server program -------------------------------------------------------------

class ServerProgram : public ::testing::Test {
protected:
    // The program finds its directories through a registry file and not through arguments. This
    // one sends its data and logs to the temporary directory, away from an installed server.
    ServerProgram() {
        fs::create_directories(m_dir / "data");
        const fs::path program = KV_TALVOS_PROGRAM;
        UseRegistry(m_dir / "registry.ini", "ServerPath=" + program.parent_path().string() +
                                                "\nServerDataPath=" + (m_dir / "data").string() + "\n");
    }
    // The variable belongs to the whole test process, so later tests would otherwise be led to a
    // directory that is gone.
    ~ServerProgram() override { unsetenv("ORLANI_REGISTRY"); }
    int Run(const std::wstring& arguments) { return RunProcess(Utf8ToWide(KV_TALVOS_PROGRAM), arguments, 60000); }
    std::wstring Saved(const wchar_t* section, const wchar_t* key) const {
        return BasicXmlConfig(m_dir.wfile("data/vek.conf"), true).find_value(section, key);
    }
    std::string Log() const { return ReadFile(m_dir / "data/logs/server.txt"); }
    TempDir m_dir;
};

// The options go through the real program here, from the command line to the saved file. It must
// write them and exit with 0 instead of staying up as a server.
TEST_F(ServerProgram, PortOptionsWriteTheConfigurationAndExit) {
    EXPECT_EQ(Run(L"--server_port=7000 --async_port=7002 --agent_port=7030"), 0);
    EXPECT_EQ(Saved(L"server.communication", L"port"), L"7000");
    EXPECT_EQ(Saved(L"server.communication", L"soapasync"), L"7002");
    EXPECT_EQ(Saved(L"server.communication", L"agentport"), L"7030");
    EXPECT_EQ(FileMode(m_dir / "data/vek.conf"), 0600u);
    // The module versions head the log.
    EXPECT_NE(Log().find("info talvos.exe: "), std::string::npos) << Log();
    EXPECT_NE(Log().find("info corlibw.dll: "), std::string::npos) << Log();

    // The invalid argument is passed over without spoiling the valid one beside it, and the exit
    // code is still 0.
    EXPECT_EQ(Run(L"--update_uri=a=b --AGENT_PORT=7130"), 0);
    EXPECT_EQ(Saved(L"communication", L"update_uri"), L"");
    EXPECT_EQ(Saved(L"server.communication", L"agentport"), L"7130");
}

TEST_F(ServerProgram, AnIncompleteCertificateCheckExitsWithAFailure) {
    // The check fails with the code -1, and an exit status keeps the low eight bits, which makes
    // it 255.
    EXPECT_EQ(Run(L"--checksslcert=a#b#c"), 255);
    EXPECT_NE(Log().find("Checking SSL connection with new certificate files failed: Not enough parameters"),
              std::string::npos)
        << Log();
}

TEST_F(ServerProgram, ADaemonWithoutPortRefusesToStart) {
    // No arguments means running as the server. The fresh data directory holds no port, so the
    // process must end by itself with 1.
    EXPECT_EQ(Run(L""), 1);
    EXPECT_NE(Log().find("critical The server does not start: no valid port"), std::string::npos) << Log();
}

}  // namespace
