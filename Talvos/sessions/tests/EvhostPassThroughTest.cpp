// The server's event-manager client and the console's event operations that
// pass through it, against the real evhost program on loopback: events
// come back unchanged and complete, failures name the event manager, the
// client's context is released between calls, and the event manager's TLS
// certificate is verified against the configured authorities unless the
// setting turns that off.

#include "ConsoleTestSupport.h"
#include "EvhostTestWire.h"
#include "ServerTestSupport.h"

#include "sessions/CEvhostClient.h"
#include "repository/CStaticSoftwareConfigs.h"
#include "DataTypes/CConfigTree.h"
#include "sessions/CKvSessionManager.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/PermissionNames.h"

#include "EnterpriseEvhost.h"
#include "Namespaces.h"

#include "corlibw/BasicXmlConfig.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"
#include "service/SOAPServerConfig.h"
#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sessiontest::ChildProcess;
using sessiontest::TempDir;

const std::string kEvhostProgram = std::string(KV_BUILD_DIR) + "/bin/evhost";

// A self-signed certificate for 127.0.0.1 and its key, and both in one PEM.
struct Certificate {
    // Both members are paths, not contents. This one names the file with key and certificate that
    // the daemon is given; cert names the certificate alone, which a client can use as its
    // authority.
    std::string pem;
    std::string cert;
};

Certificate MakeCertificate(const fs::path& dir, const std::string& name) {
    Certificate c;
    const std::string key = (dir / (name + ".key")).string();
    c.cert = (dir / (name + ".crt")).string();
    // The common name is the address the clients connect to, and -nodes leaves the key without a
    // passphrase, which a daemon started by a test could not be asked for.
    const auto exit = sessiontest::RunToEnd({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                             "-keyout", key, "-out", c.cert, "-days", "2", "-subj", "/CN=127.0.0.1"},
                                            {}, std::chrono::seconds(60));
    // A run that ended without an exit status counts as a failure too.
    if (!exit || *exit != 0) throw std::runtime_error("openssl req failed");
    c.pem = (dir / (name + ".pem")).string();
    shelltest::WriteFile(c.pem, shelltest::ReadFile(key) + shelltest::ReadFile(c.cert));
    return c;
}

// The real event manager with a data directory, registry file and SQLite
// database of its own, listening on a free loopback port.
class EvhostProcess {
public:
    // Prepares the files the daemon finds at its start: the registry file leads to the data
    // directory, which holds the database settings and evhost.conf. Nothing runs before Start.
    EvhostProcess() {
        shelltest::WriteFile(m_dir / "registry.ini",
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\nDataPath=" +
                                 m_dir.path().string() + "\n");
        const std::string database = (m_dir / "EvhostDb.ini").string();
        // Creates the file empty and accessible to its owner alone, so that Load and Save below
        // work on an existing file with these permissions.
        const int fd = ::open(database.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        IniFile ini;
        ini.Load(Utf8ToWide(database));
        ini.WriteString(L"database", L"connection_string",
                        L"Driver=SQLite3;Database=" + Utf8ToWide((m_dir / "ev_host.db").string()));
        ini.Save(Utf8ToWide(database));
        Set(L"communication", L"ip", L"127.0.0.1");
        Set(L"general", L"log_level", L"debug");
    }
    // The daemon is gone before the members are destroyed, so its directory is not removed under a
    // running process.
    ~EvhostProcess() { Stop(); }

    void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
        // Each call opens the file, changes one value and saves it, so settings made by earlier
        // calls are kept.
        BasicXmlConfig config(Utf8ToWide((m_dir / "evhost.conf").string()), true);
        config.manual_set(section, key, value);
        config.saveToFile();
    }
    // Call this before Start: Endpoint() changes to https at once, while the daemon gets the
    // settings from its file.
    void UseTls(const Certificate& certificate) {
        Set(L"soap", L"use_ssl", L"true");
        Set(L"soap", L"ssl_key_file", Utf8ToWide(certificate.pem));
        m_scheme = "https";
    }

    // Starts the daemon; another port when the chosen one was taken
    // meanwhile. With keepPort, on the port of the previous run (once).
    void Start(bool keepPort = false) {
        // A kept port gets a single try, since choosing another would defeat its purpose.
        for (int attempt = 0; attempt < (keepPort ? 1 : 3); ++attempt) {
            if (!keepPort) m_port = sessiontest::FreeLoopbackPort();
            // The port has to be in the file before the daemon is launched below.
            Set(L"evhost.communication", L"port", std::to_wstring(m_port));
            // env(1) replaces a registry path the test process may carry
            // (the console server's) instead of adding a second one.
            m_process = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/bin/env", "ORLANI_REGISTRY=" + (m_dir / "registry.ini").string(),
                                         kEvhostProgram},
                std::vector<std::string>{});
            // The wait also ends when the process exits, so a daemon that fails early does not
            // cost the whole limit. Running is asked once more because a connection could have
            // been answered by another program on that port.
            if (sessiontest::WaitFor([&] { return sessiontest::CanConnect(m_port) || !m_process->Running(); },
                                     sessiontest::kStartLimit) &&
                m_process->Running())
                return;
            m_process.reset();
        }
        // The daemon's own log goes into the message, since the temporary directory is gone after
        // the test.
        throw std::runtime_error("evhost did not come up:\n" + shelltest::ReadFile(m_dir / "logs/evhost.log"));
    }
    // Asks the daemon to end and kills it if it has not done so within the limit. m_port keeps its
    // value, which Start(true) relies on, and a second call does nothing.
    void Stop() {
        if (!m_process) return;
        m_process->Signal(SIGTERM);
        if (!m_process->WaitExit(sessiontest::kStopLimit)) m_process->Signal(SIGKILL);
        m_process.reset();
    }

    int Port() const { return m_port; }
    fs::path ConfigFile() const { return m_dir / "evhost.conf"; }
    std::string Endpoint() const { return m_scheme + "://127.0.0.1:" + std::to_string(m_port); }

    // A client of its own, as an event source would be.
    std::unique_ptr<EnterpriseEvhost> Source() {
        auto client = std::make_unique<EnterpriseEvhost>(evhost_namespaces);
        // The gSOAP proxy stores just the pointer, so the text is kept in a member. A client
        // returned here must not outlive this object.
        m_sourceEndpoint = "http://127.0.0.1:" + std::to_string(m_port);
        client->endpoint = m_sourceEndpoint.c_str();
        return client;
    }

private:
    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
    std::string m_scheme = "http";
    std::string m_sourceEndpoint;
};

// An event of a type and subtype other than 0, so that both are seen to
// pass through.
RepEntEvent TypedEvent(const std::string& msg, int level, uint32_t productId, int issueTime) {
    // Type and subtype differ, so an exchange of the two would show as well.
    return MakeEvent(msg, level, productId, issueTime, 7, 3);
}

// Registers a source and sends it the events (as an agent would).
void StoreEvents(EvhostProcess& evhost, uint32_t sourceId, const std::string& name, std::vector<RepEntEvent> events) {
    auto source = evhost.Source();
    RegisterSource(*source, MakeSource(sourceId, name));
    // A failed ASSERT in RegisterSource returns from that function alone. Without this check the
    // report would go out for a source that was not registered.
    if (::testing::Test::HasFatalFailure()) return;
    SendReport(*source, sourceId, std::move(events));
}

// The server configuration that names the event manager.
class ServerConfig {
public:
    explicit ServerConfig(const std::string& endpoint, bool ssl = false)
        : m_config(Utf8ToWide((m_dir / "vek.conf").string()), false) {
        // The settings are put into the object without a save here; the file path matters to the
        // tests that store settings through it.
        m_config.manual_set(L"soap", L"evhost_uri", Utf8ToWide(endpoint));
        m_config.manual_set(L"soap", L"use_ssl", ssl ? L"true" : L"false");
    }
    SOAPServerConfig& operator*() { return m_config; }
    void Set(const std::wstring& key, const std::wstring& value) { m_config.manual_set(L"soap", key, value); }

private:
    // Declared before m_config, whose initializer builds its path from this directory.
    TempDir m_dir;
    SOAPServerConfig m_config;
};

// The process-wide client is dropped after every case. Each case reads the
// server's message table anew: a server stopped by an earlier test of the
// program leaves it empty.
class EvhostClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE)));
        SetExceptionLocalizer(&GetLocalizer());
    }
    void TearDown() override { CEvhostClient::Destroy(); }
};

// ---- the client -------------------------------------------------------------------------

TEST_F(EvhostClient, SettingsKeepVerificationOnUnlessTurnedOffExplicitly) {
    // Of these values "false" in either case and "0" turn verification off. An absent, empty or
    // different word such as "yes" leaves it on, so a mistyped value does not weaken the check.
    const struct {
        const wchar_t* verify;  // null: absent
        bool expected;
    } cases[] = {{nullptr, true},   {L"", true},       {L"true", true}, {L"yes", true},
                 {L"false", false}, {L"FALSE", false}, {L"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verify ? WideToUtf8(c.verify) : "absent");
        ServerConfig config("https://127.0.0.1:7005", true);
        config.Set(L"evhost_ca_file", L"/etc/talvos/ca.pem");
        if (c.verify) config.Set(L"evhost_verify_server", c.verify);
        const CEvhostClient::Settings settings = CEvhostClient::ReadSettings(*config);
        EXPECT_EQ(settings.verifyServer, c.expected);
        EXPECT_EQ(settings.caFile, "/etc/talvos/ca.pem");
        EXPECT_EQ(settings.endpoint, "https://127.0.0.1:7005");
    }
}

TEST_F(EvhostClient, WithoutAClientACallSaysTheEventManagerIsNotAvailable) {
    try {
        // The constructor itself is expected to throw, so reaching the next line is the failure.
        CEvhostClient::Call call;
        FAIL() << "a call without a client";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.component, GetComponentDisplayName(KV_COMPONENT_EVHOST));
        EXPECT_NE(e.text().find(L"not available"), std::wstring::npos) << WideToUtf8(e.text());
    }
    // The lock was left: another user gets it at once.
    { CriticalSectionLock lock(CEvhostClient::GetLock()); }

    // A client without an address says so instead of calling nowhere.
    ServerConfig config("");
    // Making the client succeeds even with an empty address; the complaint comes when a call is
    // begun.
    CreateEvhostClient(*config);
    try {
        CEvhostClient::Call call;
        FAIL() << "a call without an address";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_NE(e.text().find(L"evhost_uri"), std::wstring::npos) << WideToUtf8(e.text());
    }
}

TEST_F(EvhostClient, CallsReachTheEventManagerAndReleaseThePreviousAnswer) {
    EvhostProcess evhost;
    evhost.Start();
    // The events differ in level (0 and 2), so the filter at the end of the test can pick one of
    // them.
    StoreEvents(evhost, 1, "alpha", {TypedEvent("e1 disk full", 0, 20, 100), TypedEvent("e2 scan done", 2, 30, 200)});
    ServerConfig config(evhost.Endpoint());
    CreateEvhostClient(*config);

    std::vector<std::string> first;
    {
        CEvhostClient::Call call;
        EventInfoArrayResponse answer;
        call.Check(call.Client().getEvents(answer));
        // The answer's data belongs to the client's context, so the texts are copied out while the
        // call still holds the client.
        first = Messages(answer);
    }
    EXPECT_EQ(first.size(), 2u);
    // The context holds the answer until the next user of the client
    // releases it before its own call.
    {
        CriticalSectionLock lock(CEvhostClient::GetLock());
        // Used without a Call here, so the test takes the lock itself. Get(false) hands the client
        // out as it is, and Get(true) first releases what the last answer allocated.
        EnterpriseEvhost* client = CEvhostClient::Get(false);
        ASSERT_NE(client, nullptr);
        // alist is gSOAP's list of the memory allocated in the context; while it is not null, the
        // previous answer is still held.
        EXPECT_NE(client->soap->alist, nullptr);
        CEvhostClient::Get(true);
        EXPECT_EQ(client->soap->alist, nullptr);
    }
    // The endpoint stays the one read first, also when the client is made again.
    ServerConfig other("http://127.0.0.1:1");
    // Nothing of this test listens on the address in the new configuration, so the successful call
    // below shows that the first endpoint is still used.
    CreateEvhostClient(*other);
    {
        CEvhostClient::Call call;
        EventInfoArrayResponse answer;
        // Just "e2 scan done" was stored with level 2; "e1 disk full" has level 0.
        RepLevel level = 2;
        call.Check(call.Client().filterLevel(&level, answer));
        EXPECT_EQ(Messages(answer), std::vector<std::string>{"e2 scan done"});
    }
}

TEST_F(EvhostClient, AFailedCallNamesTheEventManagerAndItsError) {
    // The port is free and nothing is started on it, so the connection is refused.
    const int port = sessiontest::FreeLoopbackPort();
    ServerConfig config("http://127.0.0.1:" + std::to_string(port));
    CreateEvhostClient(*config);
    try {
        CEvhostClient::Call call;
        EventInfoArrayResponse answer;
        call.Check(call.Client().getEvents(answer));
        FAIL() << "a call to a closed port";
    } catch (const CKvLocalizedException& e) {
        // The exact number depends on how the connection fails, so the test asks only that it is
        // not 0. The name and the address are both looked for in the component.
        EXPECT_NE(e.code(), 0);
        EXPECT_NE(e.component.find(GetComponentDisplayName(KV_COMPONENT_EVHOST)), std::wstring::npos);
        EXPECT_NE(e.component.find(L"127.0.0.1:" + std::to_wstring(port)), std::wstring::npos)
            << WideToUtf8(e.component);
        EXPECT_FALSE(e.text().empty());
    }
}

TEST_F(EvhostClient, StaticConfigurationsOfTheEventManagerGoThroughItsService) {
    EvhostProcess evhost;
    evhost.Start();
    ServerConfig config(evhost.Endpoint());
    CStaticSoftwareConfigs configs(*config, CStaticSoftwareConfigs::ClientSecurity{});
    CConfigTree tree;
    // Kind 1 reads the event manager's configuration. The address checked below is the one the
    // EvhostProcess constructor wrote to evhost.conf, which shows where the answer comes from.
    ASSERT_TRUE(configs.GetConfig(nullptr, 1, tree));
    const CConfigTree* communication = tree.GetChild(L"communication");
    ASSERT_NE(communication, nullptr);
    ASSERT_NE(communication->GetChild(L"ip"), nullptr);
    EXPECT_EQ(communication->GetChild(L"ip")->GetString(), L"127.0.0.1");

    CConfigTree change;
    // AddChild returns the new child, so the chain builds the section "general" with the value
    // "note" in it.
    change.AddChild(L"general")->AddChild(L"note", L"set by the server");
    EXPECT_TRUE(configs.SetConfig(nullptr, 9, change));
    // What was set comes back through the other id of the same service; the
    // event manager restarts after a change, so a call may meet the restart.
    const CConfigTree* note = nullptr;
    // Up to 200 tries with 50 ms between them, about 10 s. note points into tree, so the loop
    // stops reading as soon as it is found; another read could invalidate the pointer.
    for (int attempt = 0; attempt < 200 && !note; ++attempt) {
        try {
            if (configs.GetConfig(nullptr, 1, tree) && tree.GetChild(L"general"))
                note = tree.GetChild(L"general")->GetChild(L"note");
        } catch (const CKvLocalizedException&) {
        }
        if (!note) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetString(), L"set by the server");

    // Kinds without a service, and an event manager that does not answer.
    for (uint32_t kind : {2u, 3u, 5u}) {
        try {
            configs.GetConfig(nullptr, kind, tree);
            // ADD_FAILURE lets the loop go on, so the remaining kinds are still checked.
            ADD_FAILURE() << kind;
        } catch (const CKvLocalizedException& e) {
            EXPECT_NE(e.text().find(L"[6505]"), std::wstring::npos) << kind;
        }
    }
    const int port = sessiontest::FreeLoopbackPort();
    ServerConfig closed("http://127.0.0.1:" + std::to_string(port));
    CStaticSoftwareConfigs unreachable(*closed, CStaticSoftwareConfigs::ClientSecurity{});
    try {
        unreachable.GetConfig(nullptr, 1, tree);
        ADD_FAILURE() << "a closed port answered";
    } catch (const CKvLocalizedException& e) {
        EXPECT_NE(e.component.find(GetComponentDisplayName(KV_COMPONENT_EVHOST)), std::wstring::npos);
        EXPECT_NE(e.component.find(L"127.0.0.1:" + std::to_wstring(port)), std::wstring::npos)
            << WideToUtf8(e.component);
    }
}

// The server's settings carry the event manager's own sections: they are
// kept by the event manager, not in vek.conf, and a save without them
// leaves the event manager alone.
TEST_F(EvhostClient, TheEventManagersSectionsOfTheServerSettingsLiveInTheEventManager) {
    EvhostProcess evhost;
    evhost.Start();
    ServerConfig config(evhost.Endpoint());
    CStaticSoftwareConfigs configs(*config, CStaticSoftwareConfigs::ClientSecurity{});
    // Kept so that the stored file can be read directly, past the object under test.
    const std::wstring vekConf = (*config).getFileName();

    // One tree with a section for each side: server.general belongs in vek.conf and evhost.rule1
    // in the event manager's file. Kind 0, the server's settings, has to split them.
    CConfigTree change;
    change.AddChild(L"server.general")->AddChild(L"registration_check", L"1");
    CConfigTree* rule = change.AddChild(L"evhost.rule1");
    rule->AddChild(L"level", L"5");
    rule->AddChild(L"notification", L"1");
    ASSERT_TRUE(configs.SetConfig(nullptr, 0, change));
    {
        // Reads the file afresh from disk. A missing value comes back as empty text, so the empty
        // level below means that the rule was not written to vek.conf.
        BasicXmlConfig stored(vekConf, true);
        EXPECT_EQ(stored.find_value(L"server.general", L"registration_check"), L"1");
        EXPECT_EQ(stored.find_value(L"evhost.rule1", L"level"), L"");
        BasicXmlConfig evhostStored(Utf8ToWide(evhost.ConfigFile().string()), true);
        EXPECT_EQ(evhostStored.find_value(L"evhost.rule1", L"level"), L"5");
        EXPECT_EQ(evhostStored.find_value(L"evhost.rule1", L"notification"), L"1");
    }

    // Both parts come back in one tree (the event manager restarts after the
    // change, so a read may meet the restart).
    CConfigTree tree;
    bool read = false;
    for (int attempt = 0; attempt < 200 && !read; ++attempt) {
        try {
            // While the event manager restarts, kind 0 can succeed without its sections, as the
            // end of this test shows, so success alone is not enough and the rule is asked for as
            // well.
            read = configs.GetConfig(nullptr, 0, tree) && tree.GetChild(L"evhost.rule1");
        } catch (const CKvLocalizedException&) {
        }
        if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(read);
    ASSERT_NE(tree.GetChild(L"evhost.rule1")->GetChild(L"level"), nullptr);
    EXPECT_EQ(tree.GetChild(L"evhost.rule1")->GetChild(L"level")->GetString(), L"5");
    ASSERT_NE(tree.GetChild(L"server.general"), nullptr);
    EXPECT_EQ(tree.GetChild(L"server.general")->GetChild(L"registration_check")->GetString(), L"1");
    // The section does exist there, because the EvhostProcess constructor wrote general/log_level.
    // Its absence from the tree is therefore a result of the selection.
    EXPECT_EQ(tree.GetChild(L"general"), nullptr) << "the event manager's other sections stay its own";

    // A save of the server's sections only does not touch the event manager.
    const auto written = fs::last_write_time(evhost.ConfigFile());
    CConfigTree serverOnly;
    serverOnly.AddChild(L"server.general")->AddChild(L"registration_check", L"2");
    ASSERT_TRUE(configs.SetConfig(nullptr, 0, serverOnly));
    // An unchanged time of last write shows that the file was not even rewritten with equal
    // content.
    EXPECT_EQ(fs::last_write_time(evhost.ConfigFile()), written);
    EXPECT_EQ(BasicXmlConfig(vekConf, true).find_value(L"server.general", L"registration_check"), L"2");

    // Without the event manager the server's settings still read, without
    // its sections; a save naming them stores the server's part and fails
    // naming the event manager.
    evhost.Stop();
    ASSERT_TRUE(configs.GetConfig(nullptr, 0, tree));
    EXPECT_NE(tree.GetChild(L"server.general"), nullptr);
    EXPECT_EQ(tree.GetChild(L"evhost.rule1"), nullptr);
    // change still carries evhost.rule1 from the first save, so this save again has a part for the
    // event manager, which is now stopped.
    change.GetChild(L"server.general")->SetChild(L"registration_check", L"3");
    try {
        configs.SetConfig(nullptr, 0, change);
        ADD_FAILURE() << "a save for a stopped event manager succeeded";
    } catch (const CKvLocalizedException& e) {
        EXPECT_NE(e.component.find(L"127.0.0.1:" + std::to_wstring(evhost.Port())), std::wstring::npos)
            << WideToUtf8(e.component);
    }
    // The exception does not undo the server's part: 3 has replaced the 2 of the save before.
    EXPECT_EQ(BasicXmlConfig(vekConf, true).find_value(L"server.general", L"registration_check"), L"3");
    EXPECT_EQ(BasicXmlConfig(vekConf, true).find_value(L"evhost.rule1", L"level"), L"");

    // No event manager address: no call at all (gSOAP would write it to
    // standard output), the event manager's ids fail, the server's settings
    // read.
    ServerConfig unnamed("");
    CStaticSoftwareConfigs withoutAddress(*unnamed, CStaticSoftwareConfigs::ClientSecurity{});
    ::testing::internal::CaptureStdout();
    // Kind 1 has nowhere to go without an address and must throw, whereas kind 0 can still answer
    // from vek.conf. Both calls run while standard output is captured.
    EXPECT_THROW(withoutAddress.GetConfig(nullptr, 1, tree), CKvLocalizedException);
    EXPECT_TRUE(withoutAddress.GetConfig(nullptr, 0, tree));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(EvhostClient, TheEventManagersCertificateIsVerifiedAgainstTheConfiguredAuthority) {
    TempDir certificates;
    const Certificate evhostCertificate = MakeCertificate(certificates.path(), "evhost");
    const Certificate otherAuthority = MakeCertificate(certificates.path(), "other");
    EvhostProcess evhost;
    evhost.UseTls(evhostCertificate);
    evhost.Start();
    // Makes sure that the cases really run over TLS; over plain http they would prove nothing.
    ASSERT_EQ(evhost.Endpoint().rfind("https://", 0), 0u);

    const struct {
        const char* name;
        std::string caFile;
        const wchar_t* verify;  // null: absent
        bool accepted;
    } cases[] = {
        {"the event manager's own certificate as authority", evhostCertificate.cert, nullptr, true},
        {"the system's authorities do not know it", "", nullptr, false},
        {"another authority", otherAuthority.cert, nullptr, false},
        {"verification turned off explicitly", "", L"false", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are read when the client is first made and then kept, so without this the later
        // cases would run with the authority and the switch of the first.
        CEvhostClient::Destroy();
        ServerConfig config(evhost.Endpoint(), true);
        config.Set(L"evhost_ca_file", Utf8ToWide(c.caFile));
        if (c.verify) config.Set(L"evhost_verify_server", c.verify);
        CreateEvhostClient(*config);
        CEvhostClient::Call call;
        EventInfoArrayResponse answer;
        // The result is taken without Check, because a refused connection is the expected outcome
        // of two cases and must not throw here.
        const int result = call.Client().getEvents(answer);
        EXPECT_EQ(result == SOAP_OK, c.accepted) << "result " << result;

        // The static configurations of the event manager check it the same
        // way, from the same settings.
        const CEvhostClient::Settings settings = CEvhostClient::ReadSettings(*config);
        CStaticSoftwareConfigs configs(*config,
                                       CStaticSoftwareConfigs::ClientSecurity{settings.caFile, settings.verifyServer});
        CConfigTree tree;
        bool read = false;
        try {
            read = configs.GetConfig(nullptr, 1, tree);
        } catch (const CKvLocalizedException& e) {
            // An exception is right for the cases to be refused, and read then stays false, which
            // the comparison below expects.
            EXPECT_FALSE(c.accepted) << WideToUtf8(e.text());
        }
        EXPECT_EQ(read, c.accepted);
    }
}

// ---- the console's operations through the server's port ---------------------------------

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;

// Every field of an event as the console sees it.
std::string Describe(const EventInfo& e) {
    // Turns an event into one text, so that whole lists can be compared with one check and a
    // mismatch is printed in readable form.
    std::string ids;
    for (xsd__uint id : e.ent.product_ids) ids += std::to_string(id) + " ";
    return std::to_string(e.ev.event_id) + "|" + std::to_string(e.ev.product_id) + "|" + e.ev.product_name + "|" +
           e.ev.actor_name + "|" + std::to_string(e.ev.event_attribute) + "|" + std::to_string(e.ev.event_level) + "|" +
           std::to_string(e.ev.event_type) + "|" + std::to_string(e.ev.event_subtype) + "|" +
           std::to_string(e.ev.issue_time) + "|" + e.ev.msg + "|" + std::to_string(e.ev.msg_index) + "|" + e.ev.p1 +
           e.ev.p2 + e.ev.p3 + e.ev.p4 + e.ev.p5 + e.ev.p6 + e.ev.p7 + e.ev.p8 + "|" + std::to_string(e.ent.id) + "|" +
           std::to_string(e.ent.type) + "|" + e.ent.name + "|" + e.ent.version + "|" + e.ent.display_name + "|" +
           e.ent.guid + "|" + ids + "|" + e.ent.host + "|" + e.ent.ip + "|" + std::to_string(e.ent.port) + "|" +
           std::to_string(e.ent.os_id) + "|" + e.ent.os_name + "|" + std::to_string(e.ent.connect_time);
}

std::vector<std::string> Describe(const std::vector<EventInfo>* events) {
    std::vector<std::string> all;
    // A null pointer gives an empty list, so an answer without an array and one with an empty
    // array look alike to the tests.
    if (events)
        for (const EventInfo& e : *events) all.push_back(Describe(e));
    return all;
}

class EvhostPassThrough : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager goes first, because its port is chosen in Start and the server's
        // configuration needs the finished address.
        evhost.Start();
        consoletest::ServerOptions options;
        options.config.push_back({L"soap", L"evhost_uri", Utf8ToWide(evhost.Endpoint())});
        server = std::make_unique<ConsoleTestServer>(options);
        ASSERT_TRUE(server->ok()) << server->error();
        server->AddAccount(L"plain", L"plain-pw", L"");
        // Every user but the administrator may browse, nothing more.
        CNodeUserPermissions table;
        // The table is built from nothing and not read first, so it replaces the root's table,
        // which in a new tree grants everything to every user. The account "plain" has no rights
        // of its own and thus depends on the entry for all users.
        CUserPermissions all;
        all.Add(gAll);
        CUserPermissions browse;
        browse.Add(gBrowseNodes);
        table.Insert(CNodeUserPermissions::ADMINISTRATOR, all);
        table.Insert(CNodeUserPermissions::ALL_USERS, browse);
        ASSERT_TRUE(server->Manager().GetNodeContainer()->SetNodeUserPermissions(0, table));
    }

    void StoreSampleEvents() {
        // Chosen so that each filter separates them: level 2 is e2 and e5, product 30 is e2 and
        // e3, source 2 is e4 and e5. The last text ends in a two-byte UTF-8 character, which must
        // pass through unharmed.
        StoreEvents(evhost, 1, "alpha",
                    {TypedEvent("e1 disk full", 0, 20, 1000), TypedEvent("e2 scan done", 2, 30, 2000),
                     TypedEvent("e3 Disk check \xC3\xBC", 1, 30, 3000)});
        StoreEvents(evhost, 2, "beta",
                    {TypedEvent("e4 virus found", 4, 20, 4000), TypedEvent("e5 update", 2, 40, 5000)});
    }

    // The event manager's own answer, asked directly.
    std::vector<EventInfo> Direct(const std::function<int(EnterpriseEvhost&, EventInfoArrayResponse&)>& query) {
        auto client = evhost.Source();
        EventInfoArrayResponse answer;
        EXPECT_EQ(query(*client, answer), SOAP_OK);
        // The array belongs to the client's context, which ends with this function, so it is
        // returned as a copy.
        return answer.return_.array ? *answer.return_.array : std::vector<EventInfo>();
    }

    std::unique_ptr<ConsoleClient> LoggedIn(const std::string& user, const std::string& password) {
        auto client = std::make_unique<ConsoleClient>(server->SyncPort());
        EXPECT_EQ(client->Login(user, password), SOAP_OK) << client->FaultText();
        return client;
    }
    std::unique_ptr<ConsoleClient> Admin() { return LoggedIn(consoletest::kAdminName, server->AdminPassword()); }

    // Declared before server and so destroyed after it: the server is stopped while its event
    // manager still runs.
    EvhostProcess evhost;
    std::unique_ptr<ConsoleTestServer> server;
};

TEST_F(EvhostPassThrough, QueriesAnswerTheEventManagersEventsUnchangedAndInItsOrder) {
    StoreSampleEvents();
    RepLevel level = 2;
    // Matches "e1 disk full" but not "e3 Disk check", so the expected count of 1 also fixes that
    // the search minds upper and lower case.
    char text[] = "disk";
    xsd__uint entity = 2;
    xsd__uint product = 30;
    struct Case {
        const char* name;
        std::function<int(ConsoleClient&, EventInfoArrayResponse&)> console;
        std::function<int(EnterpriseEvhost&, EventInfoArrayResponse&)> direct;
        size_t count;
    };
    // Each case asks the same question twice, through the server and at the event manager
    // directly, and names how many events must come back.
    const std::vector<Case> cases = {
        {"noFilter",
         [](ConsoleClient& c, EventInfoArrayResponse& r) {
             return soap_call_Get_Evhost__noFilter(c.soap(), c.endpoint(), "", r);
         },
         [](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); }, 5},
        {"filterLevel",
         [&](ConsoleClient& c, EventInfoArrayResponse& r) {
             return soap_call_Get_Evhost__filterLevel(c.soap(), c.endpoint(), "", &level, r);
         },
         [&](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.filterLevel(&level, r); }, 2},
        {"filterString",
         [&](ConsoleClient& c, EventInfoArrayResponse& r) {
             return soap_call_Get_Evhost__filterString(c.soap(), c.endpoint(), "", text, r);
         },
         [&](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.filterString(text, r); }, 1},
        {"filterEntity",
         [&](ConsoleClient& c, EventInfoArrayResponse& r) {
             return soap_call_Get_Evhost__filterEntity(c.soap(), c.endpoint(), "", &entity, r);
         },
         [&](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.filterEntity(&entity, r); }, 2},
        {"filterProductID",
         [&](ConsoleClient& c, EventInfoArrayResponse& r) {
             return soap_call_Get_Evhost__filterProductID(c.soap(), c.endpoint(), "", &product, r);
         },
         [&](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.filterProduct(&product, r); }, 2},
    };
    // One session serves all the cases, so each query also shows that the one before left the
    // connection usable.
    auto console = LoggedIn("plain", "plain-pw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EventInfo> expected = Direct(c.direct);
        // Without the fixed count, two empty answers would compare as equal and the case would
        // pass.
        EXPECT_EQ(expected.size(), c.count);
        EventInfoArrayResponse answer;
        ASSERT_EQ(c.console(*console, answer), SOAP_OK) << console->FaultText();
        EXPECT_EQ(Describe(answer.return_.array), Describe(&expected));
        // Done after the comparison, since it frees the array that answer points to.
        console->Clean();
    }
}

TEST_F(EvhostPassThrough, AnEmptyEventListReachesTheConsoleAsAnEmptyArray) {
    auto console = LoggedIn("plain", "plain-pw");
    // No events were stored in this test, so the event manager's list is empty. The call must
    // still succeed and not turn that into a fault.
    EventInfoArrayResponse answer;
    ASSERT_EQ(soap_call_Get_Evhost__noFilter(console->soap(), console->endpoint(), "", answer), SOAP_OK)
        << console->FaultText();
    EXPECT_TRUE(Describe(answer.return_.array).empty());
}

TEST_F(EvhostPassThrough, DeleteReportsPassesItsIdsAndAnEmptyListOn) {
    StoreSampleEvents();
    const std::vector<EventInfo> before =
        Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); });
    // Stops the test here if events are missing, because before[3] and before[4] are used below.
    ASSERT_EQ(before.size(), 5u);
    auto console = LoggedIn("plain", "plain-pw");
    struct empty out;

    // An empty list and a null one are both accepted and delete nothing; the count of 5 afterwards
    // makes sure that neither is taken to mean all events.
    std::vector<int> none;
    EXPECT_EQ(soap_call_Evhost_DeleteReports(console->soap(), console->endpoint(), "", &none, &out), SOAP_OK)
        << console->FaultText();
    EXPECT_EQ(soap_call_Evhost_DeleteReports(console->soap(), console->endpoint(), "", nullptr, &out), SOAP_OK)
        << console->FaultText();
    EXPECT_EQ(Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); }).size(), 5u);

    // The ids are read from the stored events, as the event manager assigns them. Removing
    // positions 0 and 3 must leave 1, 2 and 4 in their old order.
    std::vector<int> ids = {static_cast<int>(before[0].ev.event_id), static_cast<int>(before[3].ev.event_id)};
    ASSERT_EQ(soap_call_Evhost_DeleteReports(console->soap(), console->endpoint(), "", &ids, &out), SOAP_OK)
        << console->FaultText();
    const std::vector<EventInfo> after =
        Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); });
    EXPECT_EQ(Describe(&after),
              (std::vector<std::string>{Describe(before[1]), Describe(before[2]), Describe(before[4])}));
}

TEST_F(EvhostPassThrough, DeletingEveryEventNeedsTheRightAll) {
    StoreSampleEvents();
    struct empty out;
    {
        auto plain = LoggedIn("plain", "plain-pw");
        EXPECT_NE(soap_call_Evhost_DeleteAllReports(plain->soap(), plain->endpoint(), "", &out), SOAP_OK);
        EXPECT_EQ(plain->FaultCode(), -1);
        // The bracketed id is searched, not the wording, so the check does not depend on the
        // language of the text.
        EXPECT_NE(plain->FaultText().find("[7371]"), std::string::npos) << plain->FaultText();
    }
    // Asked at the event manager directly: the refusal came before anything was deleted.
    EXPECT_EQ(Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); }).size(), 5u);

    auto admin = Admin();
    ASSERT_EQ(soap_call_Evhost_DeleteAllReports(admin->soap(), admin->endpoint(), "", &out), SOAP_OK)
        << admin->FaultText();
    EXPECT_TRUE(Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); }).empty());
}

TEST_F(EvhostPassThrough, AnUnreachableEventManagerIsAFaultNamingIt) {
    // The server was started with the event manager running, so this tests a loss during
    // operation.
    evhost.Stop();
    const std::string component = WideToUtf8(GetComponentDisplayName(KV_COMPONENT_EVHOST));
    const struct {
        const char* name;
        std::function<int(ConsoleClient&)> call;
    } cases[] = {
        {"noFilter",
         [](ConsoleClient& c) {
             EventInfoArrayResponse r;
             return soap_call_Get_Evhost__noFilter(c.soap(), c.endpoint(), "", r);
         }},
        {"Evhost-DeleteReports",
         [](ConsoleClient& c) {
             // The id need not exist, as the call fails before the event manager sees it.
             std::vector<int> ids = {1};
             struct empty out;
             return soap_call_Evhost_DeleteReports(c.soap(), c.endpoint(), "", &ids, &out);
         }},
        {"Evhost-DeleteAllReports",
         [](ConsoleClient& c) {
             struct empty out;
             return soap_call_Evhost_DeleteAllReports(c.soap(), c.endpoint(), "", &out);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault ends the session and closes the connection, so each case logs in anew.
        auto admin = Admin();
        EXPECT_NE(c.call(*admin), SOAP_OK);
        EXPECT_NE(admin->FaultText().find(component), std::string::npos) << admin->FaultText();
        EXPECT_NE(admin->FaultCode(), 0);
    }
    // The client stays in place: once the event manager is back, queries work.
    evhost.Start(true);
    auto admin = Admin();
    EventInfoArrayResponse answer;
    EXPECT_EQ(soap_call_Get_Evhost__noFilter(admin->soap(), admin->endpoint(), "", answer), SOAP_OK)
        << admin->FaultText();
}

TEST_F(EvhostPassThrough, ConsolesAskingAtTheSameTimeEachGetCompleteAnswers) {
    std::vector<RepEntEvent> many;
    // The levels run from 0 to 4 in turn and the times from 1000 to 1199, so the 200 events can be
    // told apart and a mixed or shortened answer would not match.
    for (int i = 0; i < 200; ++i) many.push_back(TypedEvent("event " + std::to_string(i), i % 5, 20, 1000 + i));
    StoreEvents(evhost, 1, "alpha", many);
    const std::vector<EventInfo> stored =
        Direct([](EnterpriseEvhost& e, EventInfoArrayResponse& r) { return e.getEvents(r); });
    const std::vector<std::string> expected = Describe(&stored);
    ASSERT_EQ(expected.size(), 200u);

    std::vector<std::unique_ptr<ConsoleClient>> consoles;
    consoles.push_back(Admin());
    consoles.push_back(LoggedIn("plain", "plain-pw"));
    // Constructing a client does not log it in, so its account can still be added on the next
    // line.
    consoles.push_back(std::make_unique<ConsoleClient>(server->SyncPort()));
    server->AddAccount(L"third", L"third-pw", L"");
    ASSERT_EQ(consoles.back()->Login("third", "third-pw"), SOAP_OK);

    // Sized before the threads start, and each thread writes to its own element, so no lock is
    // needed.
    std::vector<std::vector<std::vector<std::string>>> answers(consoles.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < consoles.size(); ++i) {
        // i is captured by value, since the loop changes it while the threads run; the shared
        // containers are captured by reference and outlive the threads.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) {
                EventInfoArrayResponse answer;
                // A failed call just ends the thread's loop. The main thread then finds fewer than
                // 10 answers and reports the fault text of that console.
                if (soap_call_Get_Evhost__noFilter(consoles[i]->soap(), consoles[i]->endpoint(), "", answer) != SOAP_OK)
                    break;
                answers[i].push_back(Describe(answer.return_.array));
                consoles[i]->Clean();
            }
        });
    }
    // The answers are read after all threads have ended.
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < consoles.size(); ++i) {
        SCOPED_TRACE("console " + std::to_string(i));
        ASSERT_EQ(answers[i].size(), 10u) << consoles[i]->FaultText();
        for (const auto& answer : answers[i]) EXPECT_EQ(answer, expected);
    }
}

TEST_F(EvhostPassThrough, AConnectionWithoutASessionIsRefused) {
    ConsoleClient console(server->SyncPort());
    EventInfoArrayResponse answer;
    EXPECT_NE(soap_call_Get_Evhost__noFilter(console.soap(), console.endpoint(), "", answer), SOAP_OK);
    // The call is refused with code 5, since this client has not logged in and its connection is
    // bound to no session.
    EXPECT_EQ(console.FaultCode(), 5) << console.FaultText();
}

}  // namespace
