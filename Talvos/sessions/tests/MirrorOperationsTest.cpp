// The update mirrors through the server: the consoles' mirror settings, the
// server's channel to a mirror and the mirror's operations passed through,
// against the test mirror over https on loopback.

#include "ConsoleOpsTestSupport.h"

#include "GuxTestMirror.h"
#include "MirrorTestSupport.h"

#include "mirror/GuxSessionText.h"
#include "nodes/AsyncReplies.h"
#include "sessions/CKvSessionManager.h"
#include "service/CServerServiceConfig.h"

#include "corlibw/BasicIniConfig.h"
#include "corlibw/CURLString.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace consoletest;


// Exercises the server as the middleman between consoles and an update mirror: consoles store
// mirror settings, the server opens its own channel to the mirror, and mirror calls of a console
// are passed on. The test mirror is shared by the whole process and records what reaches it, so
// most tests compare the console's answer with the mirror's record. A console names its session
// and the mirror's two addresses in a header text, opens a mirror session with it, and puts a
// number before the same text in later calls. The fixture resets the mirror around each test, and
// tests that need a running channel configure it first.
std::wstring SyncUrl() { return CURLString::Build(L"https", L"127.0.0.1", L"", Mirror().SyncPort()); }
std::wstring AsyncUrl() { return CURLString::Build(L"https", L"127.0.0.1", L"", Mirror().AsyncPort()); }

// Sets the header userData of the next call.
void SetSessionText(ConsoleClient& client, const std::wstring& text) {
    // The header and the copied text belong to the client's soap context and go when that is
    // cleaned, so the tests set the text again before a call. The copy is needed because the
    // converted string is a temporary that dies at the end of the statement.
    client.soap()->header = soap_new_SOAP_ENV__Header(client.soap());
    client.soap()->header->userData = soap_strdup(client.soap(), WideToUtf8(text).c_str());
}

// Adds the shared mirror to the administrator console of the base class. State left in that mirror
// would leak into the next test, so it is reset both before and after.
class MirrorOperationsTest : public AdminConsoleTest {
protected:
    // The mirror gets its settings before the server starts, and the server is told to trust the
    // mirror's certificate. Port 8090 set here is the one that later appears in the front-end
    // address.
    void SetUp() override {
        Mirror().Reset();
        Mirror().SetConfiguration({{"gux.communication", {{"http_server_port", "8090"}}}});
        ServerOptions options;
        options.config.push_back({L"soap", L"gux_ca_file", Utf8ToWide(Mirror().CertificateFile())});
        Start(options);
    }
    // The base class finishes first and the shared mirror is reset last, so requests recorded up
    // to that point do not carry over into the next test.
    void TearDown() override {
        AdminConsoleTest::TearDown();
        Mirror().Reset();
    }

    // Stores the test mirror as the consoles' mirror and waits until the
    // server's channel to it is up.
    void ConfigureMirror() {
        // The settings are allocated in the administrator's soap context and need no release by
        // the test.
        Configuration settings = MirrorSettings(soap());
        empty out{};
        ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK) << admin->FaultText();
        // Storing the settings returns before the channel is necessarily up, so the state is
        // polled. Tests that inject mirror failures do so only after this wait.
        ASSERT_TRUE(WaitUntil([&] {
            bool running = false;
            if (soap_call_GetGuxIsRunning(soap(), endpoint(), "", const_cast<char*>("127.0.0.1"), running) == SOAP_OK)
                return running;
            // The new login can bring another session number. Header texts must therefore be built
            // after this method has returned, which Opening ensures by reading the number at each
            // call.
            admin->Relogin();  // a fault answer ends the session
            return false;
        })) << admin->FaultText();
    }
    // The text of an opening call: the console's session number and the mirror's two addresses,
    // without a leading number.
    std::wstring Opening(const ConsoleClient& client) {
        return FormatGuxSessionText(client.SessionId(), SyncUrl(), AsyncUrl());
    }
    // Opens the console's mirror session (GUX:initialize); the later text.
    std::wstring OpenMirrorSession(ConsoleClient& client) {
        // Failures are recorded with EXPECT because ASSERT needs a function that returns void.
        SetSessionText(client, Opening(client));
        unsigned int number = 0;
        EXPECT_EQ(soap_call_GUX__initialize(client.soap(), client.endpoint(), "", number), SOAP_OK)
            << client.FaultText();
        // Later calls put a number and a semicolon before the opening text. The number is 1
        // whatever the mirror handed out: the same text works in a test whose mirror session is
        // 0x80000002.
        return L"1;" + Opening(client);
    }
    // Returns the call's result code unjudged, because the tests use it for successes and refusals
    // alike. It is the standard probe for whether a mirror session still exists.
    int GetMirrorConfig(ConsoleClient& client, const std::wstring& text, ConfigurationResponse& reply) {
        SetSessionText(client, text);
        return soap_call_GUX__getConfig(client.soap(), client.endpoint(), "", reply);
    }
};

TEST_F(MirrorOperationsTest, StoredSettingsAreKeptPrivateAndBringTheMirrorUp) {
    ConfigureMirror();
    const fs::path file = ConsoleTestServer::DataDir() / "GuxGui.ini";
    ASSERT_TRUE(fs::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the nine permission bits. 0600 lets only the file's owner read and write it,
    // which matters because it holds the mirror's password, even if encoded.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = shelltest::ReadFile(file);
    // Neither the clear password nor the section of session texts that a console receives may end
    // up in the file.
    EXPECT_EQ(text.find("mirror-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("VEKUserParam"), std::string::npos) << text;
    // Section and key names are stored in lower case, as every configuration
    // a console hands over.
    EXPECT_NE(text.find("[servername=127.0.0.1]\n"), std::string::npos) << text;
    // Each expected line is searched together with its line end, so that a longer value beginning
    // with the same digits does not match.
    for (const std::string& line :
         {"port=" + std::to_string(Mirror().SyncPort()), "port_async=" + std::to_string(Mirror().AsyncPort()),
          std::string("ssl_server_auth_enable=true"), std::string("ssl_server_auth_cn_check_enable=true"),
          "login_password=" + EncodeStringA("mirror-secret")})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    // Reads the file back with the server's own configuration reader, which must turn the encoded
    // password into the original text again.
    BasicIniConfig stored(Utf8ToWide(file.string()));
    std::vector<GuxServerEntry> entries;
    ReadGuxServerConfig(entries, stored);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].loginPassword, L"mirror-secret");
    EXPECT_TRUE(entries[0].serverAuthentication);

    // The mirror saw the server's identity and the password.
    const auto opens = Mirror().RequestsOf("initialize2");
    // Checked first because the next lines use the first element. These openings are the server's
    // own channel: it opens with initialize2 and a password, while no console has opened a mirror
    // session yet.
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0].userData,
              "ClientType=Vek(" + WideToUtf8(server->Manager().GetServerConfig().GetServerGuid()) + ")");
    EXPECT_EQ(opens[0].detail, "mirror-secret");

    // The console gets its session texts and no password.
    Configuration reply;
    // The same settings read by a console come back changed: parameters with a password in their
    // name are left out, and a section with one ready-made session text per mirror is added.
    ASSERT_EQ(soap_call_GuxGuiGetConfig(soap(), endpoint(), "", reply), SOAP_OK) << admin->FaultText();
    // The loop checks only what it finds, so an answer without the section would pass unnoticed.
    // The flag makes its absence a failure.
    bool sawUserParam = false;
    for (const Section& section : *reply.sections) {
        for (const Parameter& parameter : *section.parameters) {
            EXPECT_EQ(parameter.name.find("password"), std::string::npos);
            if (section.name == "VEKUserParam") {
                sawUserParam = true;
                EXPECT_EQ(parameter.name, "127.0.0.1");
                // The text matches what Opening builds for this session, so a console can use it
                // as it stands to open its mirror session.
                EXPECT_EQ(parameter.value, WideToUtf8(Opening(*admin)));
            }
        }
    }
    EXPECT_TRUE(sawUserParam);

    // The call sets the pointer to a list in the client's soap context; the test only reads it.
    std::vector<std::string>* servers = nullptr;
    ASSERT_EQ(soap_call_GetGuxs(soap(), endpoint(), "", servers), SOAP_OK);
    ASSERT_NE(servers, nullptr);
    EXPECT_EQ(*servers, std::vector<std::string>{"127.0.0.1"});

    // The default mirror's HTTP port comes from the mirror's own settings.
    empty out{};
    // Choosing the default mirror comes first, because the address asked for next is that of the
    // default mirror.
    ASSERT_EQ(soap_call_SetVekDefaultGux(soap(), endpoint(), "", const_cast<char*>("127.0.0.1"), &out), SOAP_OK);
    char* url = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // The port is not in the stored settings; it is the 8090 that SetUp gave the mirror. The
        // server has to learn it from there, so the call is repeated until the address is
        // complete.
        return soap_call_GetVekFrontendUpdateUrl(soap(), endpoint(), "", url) == SOAP_OK && url &&
               std::string(url) == "http://127.0.0.1:8090";
    })) << (url ? url : "(none)");
}

// The change codes the console's asynchronous channel delivers before the
// marker code that the test posts itself (no timing guess: everything
// posted before the marker arrives before it).
std::vector<int> ChangeCodesBefore(ConsoleClient& async, int32_t marker) {
    // The test shares the process with the server, so it can post the marker directly. Each call
    // posts one marker and reads up to it, which leaves the channel ready for the next call.
    PostServerChangeNotification(marker, 0, 0xFFFFFFFFu);
    std::vector<int> codes;
    // The limit of 50 fetches turns a lost marker into a test failure instead of an endless loop.
    for (int fetch = 0; fetch < 50; ++fetch) {
        CBinaryRet result{};
        if (soap_call_GetAsyncReplyDime(async.soap(), async.endpoint(), "", result) != SOAP_OK) break;
        // The bytes are copied into a string before the context is cleaned, since cleaning frees
        // the buffer the result points to. A null buffer gives an empty string.
        const std::string data =
            result.mcData.__ptr ? std::string(reinterpret_cast<const char*>(result.mcData.__ptr), result.mcData.__size)
                                : std::string();
        async.Clean();
        const std::string key = "<Config Name=\"DataType\">";
        // One reply may carry several notifications, so the search goes on behind each hit until
        // the key is not found again.
        for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + 1)) {
            // strtol stops at the first character that is no digit, so a value of 26 followed by
            // the closing tag is read as 26.
            const int code = static_cast<int>(std::strtol(data.c_str() + at + key.size(), nullptr, 10));
            // The marker itself is not reported, and codes that follow it in the same reply are
            // dropped.
            if (code == marker) return codes;
            codes.push_back(code);
        }
    }
    ADD_FAILURE() << "the marker " << marker << " never arrived";
    return codes;
}

// Whether a change is announced depends on whether the stored list really differs, so the test
// stores three times: a new list, the same list, and one with another password.
TEST_F(MirrorOperationsTest, ConsolesHearOfAChangedMirrorListOnceAndANewPasswordEndsTheirMirrorSessions) {
    constexpr int32_t kMirrorListChanged = 26;
    constexpr int32_t kMarker = 27;
    // The asynchronous client has its own connection to the other port and names the
    // administrator's session, so it receives that session's notifications.
    ConsoleClient async(server->AsyncPort());
    empty out{};
    ASSERT_EQ(soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", admin->SessionId(), &out), SOAP_OK);
    async.Clean();
    // The result is ignored on purpose. Reading up to a first marker empties the channel, so the
    // later counts cover only what the settings cause.
    ChangeCodesBefore(async, kMarker);  // what the session's start posted

    ConfigureMirror();
    const std::wstring later = OpenMirrorSession(*admin);
    // The same list again: no change to announce, the mirror session stays.
    Configuration same = MirrorSettings(soap());
    // Equal settings are accepted without a fault, so the missing announcement is the only sign
    // that nothing changed.
    ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &same, &out), SOAP_OK) << admin->FaultText();
    ConfigurationResponse reply;
    // The mirror session opened before the second store still works, so storing an equal list did
    // not rebuild the connection.
    EXPECT_EQ(GetMirrorConfig(*admin, later, reply), SOAP_OK) << admin->FaultText();
    std::vector<int> codes = ChangeCodesBefore(async, kMarker);
    // This reading covers both stores so far. A count of 1 means that the first was announced and
    // the second was not.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMirrorListChanged), 1) << ::testing::PrintToString(codes);

    // Only the password changes: announced, a new channel opens with it and
    // the consoles' sessions with that mirror end.
    Mirror().SetPassword("new-secret");
    // The mirror has been switched to the new password beforehand, so the channel the server opens
    // with these settings is accepted.
    Configuration changed = MirrorSettings(soap(), "new-secret");
    ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &changed, &out), SOAP_OK) << admin->FaultText();
    codes = ChangeCodesBefore(async, kMarker);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMirrorListChanged), 1) << ::testing::PrintToString(codes);
    // The configuring step already waited for a running channel, so at least one opening is
    // recorded and taking the last one is valid. The new channel opens in the background, hence
    // the wait.
    EXPECT_TRUE(WaitUntil([] { return Mirror().RequestsOf("initialize2").back().detail == "new-secret"; }));
    // The same text worked before the password change. Now the server knows no mirror session for
    // it and answers 7716.
    EXPECT_NE(GetMirrorConfig(*admin, later, reply), SOAP_OK);
    EXPECT_TRUE(admin->FaultHasMessage(7716)) << admin->FaultText();
}

TEST_F(MirrorOperationsTest, BadMirrorSectionsAreRefusedAndNothingIsStored) {
    // Each row has one defect: an empty name, port 0, port 65536, which is one above the highest
    // valid port, and digits followed by letters, which a lenient conversion would read as 80.
    for (const auto& [name, port] : {std::pair<std::string, std::string>{"ServerName=", "7050"},
                                     {"ServerName=m", "0"},
                                     {"ServerName=m", "65536"},
                                     {"ServerName=m", "80abc"}}) {
        SCOPED_TRACE(name + " " + port);
        // Each round takes good settings and spoils only the section name and the first parameter,
        // which is the port. Nothing else can then be the cause of the refusal.
        Configuration settings = MirrorSettings(soap());
        (*settings.sections)[0].name = name;
        (*(*settings.sections)[0].parameters)[0].value = port;
        empty out{};
        EXPECT_NE(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK);
        EXPECT_NE(admin->FaultText().find("update-mirror section"), std::string::npos) << admin->FaultText();
        // This test never stores valid settings, so the file must not exist at all after a
        // refusal.
        EXPECT_FALSE(fs::exists(ConsoleTestServer::DataDir() / "GuxGui.ini"));
        // Gives the next round a fresh session, so that one refusal cannot be the reason for the
        // next.
        ASSERT_EQ(admin->Relogin(), SOAP_OK);
    }
}

// Follows one console through a whole mirror session: opening, plain and list answers, a mirror
// fault, an end ordered by the mirror, a second opening and an orderly close.
TEST_F(MirrorOperationsTest, TheMirrorsOperationsPassThroughTheConsolesOwnSession) {
    ConfigureMirror();
    // The number has its highest bit set to show that it survives as an unsigned value on the way
    // to the console.
    Mirror().SetNextSessionNumber(0x80000002u);
    SetSessionText(*admin, Opening(*admin));
    unsigned int number = 0;
    ASSERT_EQ(soap_call_GUX__initialize(admin->soap(), admin->endpoint(), "", number), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(number, 0x80000002u) << "the mirror's own number";
    // The server's own channel uses initialize2, so the single initialize recorded here is the
    // console's.
    ASSERT_EQ(Mirror().RequestsOf("initialize").size(), 1u);
    const std::wstring later = L"1;" + Opening(*admin);

    ConfigurationResponse reply;
    ASSERT_EQ(GetMirrorConfig(*admin, later, reply), SOAP_OK) << admin->FaultText();
    ASSERT_NE(reply.return_.sections, nullptr);
    ASSERT_EQ(reply.return_.sections->size(), 1u);
    EXPECT_EQ((*reply.return_.sections)[0].name, "gux.communication");
    // Towards the mirror the same 32 bits are written as a signed number: 0x80000002 is
    // 2147483650, and less 4294967296 that is -2147483646. The leading 1 of the console's text is
    // not passed on.
    EXPECT_EQ(Mirror().RequestsOf("getConfig").back().userData, "-2147483646");

    // A list answer comes through whole and in the mirror's order.
    const std::vector<GuxTestMirror::Version> versions = {
        {"mirror", "4.2.1", "core", 0}, {"store", "", "", 4294967295u}, {"ui", "1.0", "<&>\"", 7}};
    Mirror().SetVersions(versions);
    SetSessionText(*admin, later);
    VersionInfoArrayResponse info;
    ASSERT_EQ(soap_call_GUX__getVersionInfo(admin->soap(), admin->endpoint(), "", info), SOAP_OK) << admin->FaultText();
    ASSERT_NE(info.return_.array, nullptr);
    // Asserted before the loop, because the loop indexes the answer by the length of the expected
    // list. That list holds empty texts, the largest unsigned 32-bit number and characters that
    // XML must escape, each of which has to survive two transfers.
    ASSERT_EQ(info.return_.array->size(), versions.size());
    for (size_t i = 0; i < versions.size(); ++i) {
        SCOPED_TRACE(i);
        const VersionInfo& got = (*info.return_.array)[i];
        EXPECT_EQ(got.componentName, versions[i].component);
        EXPECT_EQ(got.version, versions[i].version);
        EXPECT_EQ(got.details, versions[i].details);
        EXPECT_EQ(got.progid, versions[i].productId);
    }
    EXPECT_EQ(Mirror().RequestsOf("getVersionInfo").back().userData, "-2147483646");

    // The mirror's fault reaches the console with its text and code; the
    // mirror session stays.
    Mirror().FailOperation("getConfig", "mirror is busy", 4712, 1);
    // The failure was set up for a single call, so this one gets it and the next one succeeds
    // again without a new opening.
    EXPECT_NE(GetMirrorConfig(*admin, later, reply), SOAP_OK);
    EXPECT_NE(admin->FaultText().find("mirror is busy"), std::string::npos) << admin->FaultText();
    EXPECT_EQ(admin->FaultCode(), 4712);
    EXPECT_EQ(GetMirrorConfig(*admin, later, reply), SOAP_OK) << admin->FaultText();

    // A notification of type 1 reaches the console whole and ends the session.
    Mirror().QueueNotification({1, "bye", "x"});
    SetSessionText(*admin, later);
    std::vector<GUX__AsyncData> records;
    // The queued notification has type 1. Fetching it is what ends the mirror session, so the
    // probe that follows must fail although it uses the text that worked before.
    ASSERT_EQ(soap_call_GUX__getAsyncData(admin->soap(), admin->endpoint(), "", records), SOAP_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_Param1, "bye");
    EXPECT_NE(GetMirrorConfig(*admin, later, reply), SOAP_OK);
    EXPECT_TRUE(admin->FaultHasMessage(7716)) << admin->FaultText();

    // Opened again and closed by the console: closed at the mirror, then 7716.
    Mirror().SetNextSessionNumber(31);
    // After the end ordered by the mirror the same console session may open again, this time under
    // number 31.
    const std::wstring again = OpenMirrorSession(*admin);
    SetSessionText(*admin, again);
    empty out{};
    ASSERT_EQ(soap_call_GUX__unInitialize(admin->soap(), admin->endpoint(), "", &out), SOAP_OK) << admin->FaultText();
    // The close reaches the mirror under the number it handed out itself, 31, which shows that the
    // server closed the right session there.
    EXPECT_EQ(Mirror().RequestsOf("unInitialize").back().userData, "31");
    EXPECT_NE(GetMirrorConfig(*admin, again, reply), SOAP_OK);
    EXPECT_TRUE(admin->FaultHasMessage(7716)) << admin->FaultText();
}

// Each row breaks one part of the header text, and the message number tells which check refused
// it. An opened mirror session exists at the start, so a call that slipped through would have
// somewhere to go.
TEST_F(MirrorOperationsTest, RequestsThatMayNotReachTheMirrorAreRefusedFirst) {
    ConfigureMirror();
    const std::wstring later = OpenMirrorSession(*admin);
    // Earlier requests may have been recorded already, so the final check compares with this count
    // and not with zero.
    const size_t requestsBefore = Mirror().RequestsOf("getConfig").size();
    struct Case {
        const char* name;
        std::function<std::wstring()> text;  // null: no header at all
        uint32_t message;
    };
    // The texts are functions because every round ends with a new login: each must be built with
    // the session number valid at that moment. The overlong number 99999999999 is above 4294967295
    // and so does not fit into 32 bits.
    const Case cases[] = {
        {"no header", nullptr, 7716},
        {"no leading number", [&] { return Opening(*admin); }, 7718},
        {"a number beyond 32 bits", [&] { return L"99999999999;" + Opening(*admin); }, 7718},
        {"a host that is no mirror",
         [&] { return L"1;" + FormatGuxSessionText(admin->SessionId(), L"https://elsewhere:7050", L"x"); }, 7719},
        {"another console's session",
         [&] { return L"1;" + FormatGuxSessionText(admin->SessionId() + 1, SyncUrl(), AsyncUrl()); }, 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationResponse reply;
        // An empty function stands for a call without any header, which is different from a header
        // with an empty text.
        if (c.text) {
            EXPECT_NE(GetMirrorConfig(*admin, c.text(), reply), SOAP_OK);
        } else {
            // Clears what an earlier call may have left in the context; with a null pointer gSOAP
            // sends the request without a header.
            admin->soap()->header = nullptr;
            EXPECT_NE(soap_call_GUX__getConfig(admin->soap(), admin->endpoint(), "", reply), SOAP_OK);
        }
        EXPECT_TRUE(admin->FaultHasMessage(c.message)) << admin->FaultText();
        ASSERT_EQ(admin->Relogin(), SOAP_OK);
    }
    // An unchanged count shows that every refusal came from the server itself and no call was
    // passed on.
    EXPECT_EQ(Mirror().RequestsOf("getConfig").size(), requestsBefore);

    (void)later;
}

TEST_F(MirrorOperationsTest, ASecondOpeningForTheSameKeyIsRefusedAndOpensNothingAtTheMirror) {
    ConfigureMirror();
    // Counts both kinds of opening, so the test notices an attempt at the mirror whichever
    // operation the server would have used for it.
    auto openings = [] { return Mirror().RequestsOf("initialize").size() + Mirror().RequestsOf("initialize2").size(); };
    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "GUX:initialize2" : "GUX:initialize");
        // The first opening must succeed, because it occupies the key that the second one then
        // repeats with the same text.
        OpenMirrorSession(*admin);
        const size_t before = openings();
        SetSessionText(*admin, Opening(*admin));
        unsigned int number = 0;
        // The duplicate is tried with and without a password. Even the right password does not
        // make a second opening acceptable.
        const int rc = withPassword
                           ? soap_call_GUX__initialize2(admin->soap(), admin->endpoint(), "", "mirror-secret", number)
                           : soap_call_GUX__initialize(admin->soap(), admin->endpoint(), "", number);
        EXPECT_NE(rc, SOAP_OK);
        EXPECT_TRUE(admin->FaultHasMessage(7783)) << admin->FaultText();
        // Refused before anything reached the mirror.
        EXPECT_EQ(openings(), before);
        // The fault ended the console session; the next round opens on a new one.
        ASSERT_EQ(admin->Relogin(), SOAP_OK);
    }
}

// The right is checked before the mirror is contacted. The first account can log in and sends a
// correct text, so the missing right is the only obstacle.
TEST_F(MirrorOperationsTest, AUserWithoutTheMirrorRightReachesNoMirror) {
    ConfigureMirror();
    server->AddAccount(L"viewer", L"pw-viewer", L"BROWSE_NODES");
    ConsoleClient viewer(server->SyncPort());
    ASSERT_EQ(viewer.Login("viewer", "pw-viewer"), SOAP_OK) << viewer.FaultText();
    SetSessionText(viewer, Opening(viewer));
    unsigned int number = 0;
    EXPECT_NE(soap_call_GUX__initialize(viewer.soap(), viewer.endpoint(), "", number), SOAP_OK);
    EXPECT_TRUE(viewer.FaultHasMessage(7371)) << viewer.FaultText();
    // The list is empty although the server's own channel is up, since that one opens with
    // initialize2.
    EXPECT_TRUE(Mirror().RequestsOf("initialize").empty());

    // The counterpart: this single right is enough to open a mirror session, without administrator
    // rights.
    server->AddAccount(L"mirrorop", L"pw-mirrorop", L"CONFIGURE_GUX");
    ConsoleClient operatorClient(server->SyncPort());
    ASSERT_EQ(operatorClient.Login("mirrorop", "pw-mirrorop"), SOAP_OK) << operatorClient.FaultText();
    SetSessionText(operatorClient, Opening(operatorClient));
    EXPECT_EQ(soap_call_GUX__initialize(operatorClient.soap(), operatorClient.endpoint(), "", number), SOAP_OK)
        << operatorClient.FaultText();
}

TEST_F(MirrorOperationsTest, AMirrorsRefusalOfTheOpeningReachesTheConsoleOnceAndRegistersNothing) {
    ConfigureMirror();
    // Set only once the server's channel is up. That channel also opens with initialize2 and would
    // otherwise use up the one failure meant for the console.
    Mirror().FailOperation("initialize2", "mirror refuses", 4711, 1);
    SetSessionText(*admin, Opening(*admin));
    unsigned int number = 0;
    EXPECT_NE(soap_call_GUX__initialize2(admin->soap(), admin->endpoint(), "", "pw", number), SOAP_OK);
    // The text and the code are the mirror's own, so the server hands the refusal on and does not
    // replace it with a message of its own.
    EXPECT_NE(admin->FaultText().find("mirror refuses"), std::string::npos) << admin->FaultText();
    EXPECT_EQ(admin->FaultCode(), 4711);
    ASSERT_EQ(admin->Relogin(), SOAP_OK);
    ConfigurationResponse reply;
    // The text is well formed and names a known mirror, so only the missing mirror session is left
    // as a reason: 7716.
    EXPECT_NE(GetMirrorConfig(*admin, L"1;" + Opening(*admin), reply), SOAP_OK);
    EXPECT_TRUE(admin->FaultHasMessage(7716)) << admin->FaultText();
}

// Reads the raw connection because a fault written twice would go unseen by a client that stops
// after the first answer. The extra bytes would then be taken for the answer to the next request.
TEST_F(MirrorOperationsTest, AMirrorsFaultIsAnsweredOnceAndTheConnectionServesTheNextRequest) {
    ConfigureMirror();
    // A kept-alive connection of the console's session, read byte for byte.
    RawConnection raw(server->SyncPort());
    // Binds this connection to the administrator's session, so that the session named in the
    // header text is the connection's own.
    ASSERT_TRUE(raw.Post(Envelope("<ReInitServer2><ulSessionID>" + std::to_string(admin->SessionId()) +
                                  "</ulSessionID></ReInitServer2>")));
    ASSERT_NE(raw.ReadResponse().find("200 OK"), std::string::npos);

    Mirror().FailOperation("initialize2", "mirror refuses", 4711, 1);
    // Written out by hand because this request needs a header with the session text, which the
    // common envelope does not have.
    const std::string opening =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:GUX=\"urn:EnterpriseGUX\"><SOAP-ENV:Header><userData>" +
        WideToUtf8(Opening(*admin)) +
        "</userData></SOAP-ENV:Header><SOAP-ENV:Body><GUX:initialize2><strPassword>pw</strPassword>"
        "</GUX:initialize2></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    ASSERT_TRUE(raw.Post(opening));
    const std::string fault = raw.ReadResponse();
    EXPECT_NE(fault.find("mirror refuses"), std::string::npos) << fault;
    EXPECT_EQ(FaultCodeOf(fault), 4711) << fault;

    // The next answer on the connection is the next request's, not a second fault.
    ASSERT_TRUE(raw.Post(Envelope("<GetCurrentUserAccountID/>")));
    // Had the fault been sent a second time, this read would return it in place of the account
    // answer.
    const std::string next = raw.ReadResponse();
    EXPECT_EQ(next.find("mirror refuses"), std::string::npos) << next;
    EXPECT_NE(next.find("GetCurrentUserAccountIDResponse"), std::string::npos) << next;
}

// An oversized reply comes from the mirror, not from the console, so it must cost only the one
// call and not the console's session or its mirror session.
TEST_F(MirrorOperationsTest, AMirrorReplyBeyondTheStringLimitIsAFaultAndTheSessionGoesOn) {
    ConfigureMirror();
    const std::wstring later = OpenMirrorSession(*admin);
    // One text longer than a reply may carry (kSoapMaxStringLength).
    Mirror().SetVersions({{std::string((size_t(64) << 20) + 1, 'x'), "1.0", "", 1}});
    // The component name the mirror now returns has 64 times 1048576 plus 1, that is 67108865
    // characters, one more than the limit.
    SetSessionText(*admin, later);
    VersionInfoArrayResponse info;
    EXPECT_NE(soap_call_GUX__getVersionInfo(admin->soap(), admin->endpoint(), "", info), SOAP_OK);
    EXPECT_FALSE(admin->FaultText().empty());
    // Frees what the failed call left in the context before the same client is used again. The
    // header goes with it, so the text is set anew below.
    admin->Clean();

    // The channel and the session serve the next call.
    Mirror().SetVersions({{"mirror", "1.0", "", 1}});
    SetSessionText(*admin, later);
    ASSERT_EQ(soap_call_GUX__getVersionInfo(admin->soap(), admin->endpoint(), "", info), SOAP_OK) << admin->FaultText();
    ASSERT_NE(info.return_.array, nullptr);
    ASSERT_EQ(info.return_.array->size(), 1u);
    EXPECT_EQ((*info.return_.array)[0].componentName, "mirror");
}

TEST_F(MirrorOperationsTest, AHeldPollOfTheMirrorDoesNotHoldUpTheSessionsOtherCalls) {
    ConfigureMirror();
    // The number 777 marks this console's requests in the mirror's record.
    Mirror().SetNextSessionNumber(777);
    const std::wstring later = OpenMirrorSession(*admin);
    // The console's second connection of the same session waits for the
    // mirror's notifications, which the mirror holds back.
    ConsoleClient poller(server->SyncPort());
    // A soap context handles one call at a time, so the waiting poll needs its own client.
    // Re-attaching makes both clients act for one session.
    ASSERT_EQ(poller.Reattach(admin->SessionId()), SOAP_OK) << poller.FaultText();
    Mirror().HoldAsyncData(true);
    // The async policy starts the call on a thread at once; a deferred call would not begin until
    // its result is asked for.
    auto held = std::async(std::launch::async, [&] {
        SetSessionText(poller, later);
        std::vector<GUX__AsyncData> records;
        return soap_call_GUX__getAsyncData(poller.soap(), poller.endpoint(), "", records);
    });
    ASSERT_TRUE(WaitUntil([] {
        // Polls are told apart by their session number, so one from any other session does not
        // count as the console's. The test goes on only when the held poll has really arrived, as
        // otherwise the next call would prove nothing.
        for (const auto& request : Mirror().RequestsOf("getAsyncData"))
            if (request.userData == "777") return true;
        return false;
    }));

    // A synchronous call of the session goes through while the poll waits.
    ConfigurationResponse reply;
    EXPECT_EQ(GetMirrorConfig(*admin, later, reply), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(Mirror().RequestsOf("getConfig").back().userData, "777");
    // Waiting zero seconds only asks for the state. A timeout means that the poll was pending the
    // whole time the other call ran.
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the poll is still held";

    // The mirror must let go before the test ends, because the future waits for its thread when it
    // is destroyed.
    Mirror().HoldAsyncData(false);
    ASSERT_EQ(held.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(held.get(), SOAP_OK) << poller.FaultText();
}

TEST_F(MirrorOperationsTest, AMirrorThatStopsIsNotRunningAndItsConsoleSessionsAreGone) {
    // A mirror of this test alone, with a certificate of its own (not
    // checked), stored under the shared mirror's name.
    CTestTempDir certificates("stopping-mirror");
    // Held by pointer so that the test can stop this mirror at a chosen moment while the shared
    // one keeps running.
    auto stopping = std::make_unique<GuxTestMirror>(certificates.Path());
    // The last argument turns server authentication off, since this mirror's certificate is not
    // the one the server was told to trust.
    Configuration settings = MirrorSettings(soap(), "mirror-secret", *stopping, false);
    empty out{};
    ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK) << admin->FaultText();
    // 1 running, 0 not, -1 a fault (which ends the session: logged in again).
    auto running = [&] {
        bool answer = false;
        if (soap_call_GetGuxIsRunning(soap(), endpoint(), "", const_cast<char*>("127.0.0.1"), answer) == SOAP_OK)
            return answer ? 1 : 0;
        admin->Relogin();
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return running() == 1; })) << admin->FaultText();
    // Built after the wait, because a poll answered with a fault logs in again and may change the
    // session number. The ports are those of the mirror that will stop.
    const std::wstring text =
        FormatGuxSessionText(admin->SessionId(), CURLString::Build(L"https", L"127.0.0.1", L"", stopping->SyncPort()),
                             CURLString::Build(L"https", L"127.0.0.1", L"", stopping->AsyncPort()));
    SetSessionText(*admin, text);
    unsigned int number = 0;
    ASSERT_EQ(soap_call_GUX__initialize(admin->soap(), admin->endpoint(), "", number), SOAP_OK) << admin->FaultText();
    ConfigurationResponse reply;
    // Proves that the mirror session worked before the stop, so the later 7716 is a consequence of
    // the stop.
    ASSERT_EQ(GetMirrorConfig(*admin, L"1;" + text, reply), SOAP_OK) << admin->FaultText();

    stopping.reset();
    // Only a clear "not running" counts. A fault gives -1 and keeps the wait going.
    EXPECT_TRUE(WaitUntil([&] { return running() == 0; }));
    EXPECT_NE(GetMirrorConfig(*admin, L"1;" + text, reply), SOAP_OK);
    EXPECT_TRUE(admin->FaultHasMessage(7716)) << admin->FaultText();
}

TEST_F(MirrorOperationsTest, TwoSynchronousCallsOfOneSessionReachTheMirrorInTurn) {
    ConfigureMirror();
    Mirror().SetNextSessionNumber(888);
    // The answer "true" is set up beforehand so that the second call's result can be recognised as
    // the mirror's own.
    Mirror().SetUpdateRunning(true);
    const std::wstring later = OpenMirrorSession(*admin);
    // The calls need two connections to be under way at once, but both act for the same session
    // and so share its mirror session.
    ConsoleClient second(server->SyncPort());
    ASSERT_EQ(second.Reattach(admin->SessionId()), SOAP_OK) << second.FaultText();

    // The first call stays inside the mirror until the test lets it go.
    Mirror().HoldVersionInfo(true);
    auto first = std::async(std::launch::async, [&] {
        SetSessionText(*admin, later);
        VersionInfoArrayResponse info;
        return soap_call_GUX__getVersionInfo(admin->soap(), admin->endpoint(), "", info);
    });
    // The second call may start only when the first is known to be inside the mirror; otherwise
    // their order would be left to chance.
    ASSERT_TRUE(WaitUntil([] { return Mirror().WaitingVersionCalls() == 1; }));
    auto other = std::async(std::launch::async, [&] {
        SetSessionText(second, later);
        bool running = false;
        const int rc = soap_call_GUX__isUpdateRunning(second.soap(), second.endpoint(), "", running);
        return rc == SOAP_OK && running;
    });
    // The second call waits for the session's channel, so the mirror does
    // not see it while the first is held (given a moment to show up if it
    // were passed on at once).
    for (int i = 0; i < 50 && Mirror().RequestsOf("isUpdateRunning").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop before this gives the second call up to 50 times 10 ms, half a second, to show up.
    // Still nothing recorded means that the server is holding it back.
    EXPECT_TRUE(Mirror().RequestsOf("isUpdateRunning").empty());

    Mirror().HoldVersionInfo(false);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Both calls succeed once the first is released, so the second was delayed and not refused.
    EXPECT_EQ(first.get(), SOAP_OK) << admin->FaultText();
    EXPECT_TRUE(other.get()) << second.FaultText();
    // The mirror's own count of simultaneous calls for session 888 confirms the order
    // independently of the half-second wait.
    EXPECT_EQ(Mirror().MostCallsAtOnce("888"), 1);
}

TEST_F(MirrorOperationsTest, AConsolesCallReachesAMirrorWithAnUntrustedCertificateOnlyWithoutServerAuthentication) {
    // A mirror of this test alone: its certificate is none the server trusts.
    CTestTempDir certificates("untrusted-mirror");
    GuxTestMirror untrusted(certificates.Path());
    // The strict round comes first. The same mirror with the same certificate is then accepted, so
    // only the setting makes the difference.
    for (const bool serverAuthentication : {true, false}) {
        SCOPED_TRACE(serverAuthentication ? "server authentication on" : "server authentication off");
        // Clears the record, so that the counts below belong to this round alone.
        untrusted.Reset();
        Configuration settings = MirrorSettings(soap(), "mirror-secret", untrusted, serverAuthentication);
        empty out{};
        // Storing succeeds in both rounds, since the certificate plays no part until a connection
        // is made. There is no wait for a running channel, which in the strict round could not
        // come up.
        ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK) << admin->FaultText();
        SetSessionText(*admin,
                       FormatGuxSessionText(admin->SessionId(),
                                            CURLString::Build(L"https", L"127.0.0.1", L"", untrusted.SyncPort()),
                                            CURLString::Build(L"https", L"127.0.0.1", L"", untrusted.AsyncPort())));
        unsigned int number = 0;
        const int rc = soap_call_GUX__initialize(admin->soap(), admin->endpoint(), "", number);
        if (serverAuthentication) {
            EXPECT_NE(rc, SOAP_OK);
            // Message 7719 stands for a host that is not a configured mirror. Its absence shows
            // that the call got past that check and failed on the connection.
            EXPECT_FALSE(admin->FaultHasMessage(7719)) << "refused by the mirror's certificate: " << admin->FaultText();
            // The TLS handshake fails before a request is sent, so the mirror records nothing.
            EXPECT_TRUE(untrusted.RequestsOf("initialize").empty());
            ASSERT_EQ(admin->Relogin(), SOAP_OK);
        } else {
            EXPECT_EQ(rc, SOAP_OK) << admin->FaultText();
            EXPECT_EQ(untrusted.RequestsOf("initialize").size(), 1u);
            // Working without the check is allowed but must leave a trace in the log.
            EXPECT_TRUE(server->LogContains("The update mirror 127.0.0.1 is reached without checking its certificate"));
        }
    }
}

// However a console session ends, the server must close the mirror sessions opened through it;
// otherwise they would stay open at the mirror with nobody to use them.
TEST_F(MirrorOperationsTest, EndingTheConsoleSessionClosesItsMirrorSessions) {
    ConfigureMirror();
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The three rows are an orderly log-off, a connection broken by unreadable input and a plain
    // disconnect. Each function only causes the end; the common check follows in the loop.
    const Case cases[] = {
        {"DeInitServer",
         [&] {
             // Starts at 1 so that the variable does not look like a success before the call has
             // written to it.
             unsigned int error = 1;
             EXPECT_EQ(soap_call_DeInitServer(admin->soap(), admin->endpoint(), "", error), SOAP_OK);
         }},
        {"a request the server cannot read",
         [&] {
             // Another connection of the session: the server answers the
             // unreadable request with a fault and closes the connection.
             RawConnection raw(server->SyncPort());
             // The connection is bound to the session first. Unreadable bytes on an unbound
             // connection would have no session to end.
             ASSERT_TRUE(raw.Post(Envelope("<ReInitServer2><ulSessionID>" + std::to_string(admin->SessionId()) +
                                           "</ulSessionID></ReInitServer2>")));
             ASSERT_NE(raw.ReadResponse().find("200 OK"), std::string::npos);
             ASSERT_TRUE(raw.SendBytes("NONSENSE\x01\x02 / HTTP/7.3\r\n\r\n"));
             EXPECT_TRUE(raw.ClosedByPeer());
         }},
        {"the connection closed", [&] { admin->Disconnect(); }},
    };
    uint32_t number = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round gets its own number, 6001 to 6003, so the close found in the record cannot
        // be one from an earlier round.
        Mirror().SetNextSessionNumber(++number);
        OpenMirrorSession(*admin);
        c.end();
        // The mirror session is closed after the console's session has ended, in the server's own
        // time, so the record is polled.
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& request : Mirror().RequestsOf("unInitialize"))
                if (request.userData == std::to_string(number)) return true;
            return false;
        }));
        ASSERT_EQ(admin->Relogin(), SOAP_OK);
    }
}

// The order of the answer must come from the names and not from the order in which the sections
// were stored.
TEST_F(MirrorOperationsTest, TheMirrorsAreListedInAscendingOrderOfTheirNames) {
    Configuration settings = MirrorSettings(soap());
    // Stored out of order; the others have no mirror behind them.
    const Section shared = (*settings.sections)[0];
    // The section was copied before this, because clearing the list destroys the original. The
    // copies made below share its parameters and differ only in their names.
    settings.sections->clear();
    for (const char* name : {"127.0.0.3", "127.0.0.1", "127.0.0.2"}) {
        Section section = shared;
        section.name = std::string("ServerName=") + name;
        settings.sections->push_back(section);
    }
    empty out{};
    ASSERT_EQ(soap_call_GuxGuiSetConfig(soap(), endpoint(), "", &settings, &out), SOAP_OK) << admin->FaultText();
    std::vector<std::string>* servers = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // Each poll frees the previous answer, and the pointer is set again by the call that
        // follows. The list of the last, successful poll stays valid for the comparison.
        admin->Clean();
        return soap_call_GetGuxs(soap(), endpoint(), "", servers) == SOAP_OK && servers && servers->size() == 3;
    })) << admin->FaultText();
    EXPECT_EQ(*servers, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
}

// These connections never logged in, yet the answer is 7716 and not the 5 of a missing login, so
// the header is checked first.
TEST_F(MirrorOperationsTest, WithoutHeaderTheServerAnswers7716AndServesOnAnUnboundConnection) {
    const std::string body = "<GUX:getVersionInfo xmlns:GUX=\"urn:EnterpriseGUX\"/>";
    // The second form has a header element with nothing in it. It must be treated like no header
    // at all, though the reader sees two different requests.
    const std::string withoutUserData =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Header></SOAP-ENV:Header><SOAP-ENV:Body>" +
        body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    for (const auto& [name, request] : {std::pair<std::string, std::string>{"no header", Envelope(body)},
                                        {"a header without userData", withoutUserData}}) {
        SCOPED_TRACE(name);
        RawConnection raw(server->SyncPort());
        ASSERT_TRUE(raw.Post(request));
        const std::string response = raw.ReadResponse();
        EXPECT_NE(response.find("7716"), std::string::npos) << response;
        EXPECT_NE(response.find("-1"), std::string::npos) << response;
    }
    EXPECT_TRUE(Mirror().RequestsOf("getVersionInfo").empty());
    // The account has no rights, and logging in needs none. Its success shows that the server goes
    // on serving after the two refusals.
    server->AddAccount(L"next", L"pw-next", L"");
    ConsoleClient next(server->SyncPort());
    EXPECT_EQ(next.Login("next", "pw-next"), SOAP_OK) << next.FaultText();
}

// The stored mirror list as the server finds it at start: entries that
// cannot be dialled are passed over with a warning, the rest are used, and
// the file stays as it is.
TEST(MirrorSettingsAtStart, EntriesWithoutUsableNameOrPortAreSkippedAndTheFileIsKept) {
    // This test does not use the fixture, so it resets the shared mirror itself at the start and
    // at the end.
    Mirror().Reset();
    // Three of the four sections are unusable, each for another reason: a port that is no number,
    // an empty name, and an asynchronous port of 70000, above the highest port 65535. The good one
    // stands between them, so reading must go on after a bad section.
    const std::string stored = "[ServerName=broken]\nport=x\nport_async=7051\n"
                               "[ServerName=]\nport=7050\nport_async=7051\n"
                               "[ServerName=127.0.0.1]\nport=" +
                               std::to_string(Mirror().SyncPort()) +
                               "\nport_async=" + std::to_string(Mirror().AsyncPort()) +
                               "\nssl_server_auth_enable=true\nssl_server_auth_cn_check_enable=true\n"
                               "login_password=" +
                               EncodeStringA("mirror-secret") +
                               "\n"
                               "[ServerName=far]\nport=7050\nport_async=70000\n";
    ServerOptions options;
    options.config.push_back({L"soap", L"gux_ca_file", Utf8ToWide(Mirror().CertificateFile())});
    // The list is in place before the server starts; no console stores anything in this test.
    options.dataFiles.push_back({"GuxGui.ini", stored});
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    ConsoleClient admin(server.SyncPort());
    ASSERT_EQ(admin.Login(kAdminName, server.AdminPassword()), SOAP_OK) << admin.FaultText();

    std::vector<std::string>* servers = nullptr;
    ASSERT_EQ(soap_call_GetGuxs(admin.soap(), admin.endpoint(), "", servers), SOAP_OK) << admin.FaultText();
    ASSERT_NE(servers, nullptr);
    EXPECT_EQ(*servers, std::vector<std::string>{"127.0.0.1"});
    // Being listed is not enough: the channel must come up from the stored entry alone, which
    // takes a moment after the start.
    EXPECT_TRUE(WaitUntil([&] {
        bool running = false;
        return soap_call_GetGuxIsRunning(admin.soap(), admin.endpoint(), "", const_cast<char*>("127.0.0.1"), running) ==
                   SOAP_OK &&
               running;
    })) << admin.FaultText();
    // The file holds the password encoded and the mirror received it in clear, so the server
    // decoded it when reading the list.
    EXPECT_EQ(Mirror().RequestsOf("initialize2").back().detail, "mirror-secret");
    // The name appears in quotation marks in the warning, so even the entry with the empty name
    // can be found.
    for (const char* name : {"\"broken\"", "\"\"", "\"far\""})
        EXPECT_TRUE(server.LogContains(std::string("The update mirror ") + name)) << name;
    // Compares the whole text, so dropping the bad sections or writing the good one back in
    // another form would both be noticed.
    EXPECT_EQ(shelltest::ReadFile(ConsoleTestServer::DataDir() / "GuxGui.ini"), stored);
    // The server goes before the mirror is reset, so its channel can leave nothing in the record
    // the next test starts with.
    server.Stop();
    Mirror().Reset();
}

}  // namespace
