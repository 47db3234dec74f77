// The consoles' mirror sessions against the test mirror over https.

#include "mirror/GuxProxyHandler.h"
#include "mirror/GuxSessionText.h"

#include "GuxTestMirror.h"

#include "nodes/tests/NodeTestSupport.h"

#include "corlibw/CURLString.h"

#include "CTestTempDir.h"

#include <gtest/gtest.h>

namespace {

using nodetest::MessageIdOf;

// All tests talk to the same shared mirror, which records requests. SetUp and TearDown reset it,
// as the request counts below would otherwise include those of earlier tests.
GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

std::wstring SyncUrl(const std::wstring& host) { return CURLString::Build(L"https", host, L"", Mirror().SyncPort()); }

std::wstring AsyncUrl(const std::wstring& host) { return CURLString::Build(L"https", host, L"", Mirror().AsyncPort()); }

// Gives each test its own handler over the shared mirror and a stored list with two hosts. Tests
// build session texts with Opening, open sessions with Open and turn expected exceptions into
// message numbers with FailureOf.
class GuxProxyHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }
    void SetUp() override {
        Mirror().Reset();
        // Two names of the one test mirror; its certificate names 127.0.0.1.
        std::vector<GuxServerEntry> entries;
        AddGuxServerEntry(entries, L"127.0.0.1", Mirror().SyncPort(), Mirror().AsyncPort(), true, true,
                          L"mirror-secret");
        // Differs from the first entry only in the name and the second flag, which is false here;
        // the certificate does not name this host.
        AddGuxServerEntry(entries, L"localhost", Mirror().SyncPort(), Mirror().AsyncPort(), true, false,
                          L"mirror-secret");
        WriteGuxServerConfig(entries, stored);
        GuxProxyHandler::Settings settings;
        // The handler gets a callback and not a fixed list, so a test can change the stored
        // settings after the handler was built.
        settings.userConfig = [this] { return stored; };
        // Only the made-up host "unchannelled" is reported as having no mirror, so one test can
        // provoke that refusal while the two real names pass.
        settings.hasMirror = [this](const std::wstring& host) { return host != L"unchannelled"; };
        settings.clientType = L"ClientType=Vek(server-guid)";
        // The mirror's own certificate serves as the authority file, which lets the https calls
        // verify it.
        settings.ssl.caFile = Mirror().CertificateFile();
        handler = std::make_unique<GuxProxyHandler>(settings);
    }
    void TearDown() override {
        // The handler goes before the reset, so that any request its destruction might cause is
        // wiped from the mirror's record as well.
        handler.reset();
        Mirror().Reset();
    }

    // The text for the first request of a console on a host. Later requests put a number and a
    // semicolon in front of the same text.
    std::wstring Opening(uint32_t console, const std::wstring& host = L"127.0.0.1") {
        return FormatGuxSessionText(console, SyncUrl(host), AsyncUrl(host));
    }
    // Opens with password and expects success. The expectation is not fatal: after a nonzero
    // result the test goes on with whatever number was set, 0 at the start.
    uint32_t Open(uint32_t console, const std::wstring& host = L"127.0.0.1") {
        uint32_t number = 0;
        EXPECT_EQ(handler->Initialize(Opening(console, host), L"mirror-secret", false, number), 0);
        return number;
    }
    // Gives 0 when the call does not throw, so an expected 7716 also fails if the call succeeds.
    // Exceptions of other types pass through and fail the test.
    long FailureOf(const std::function<void()>& call) {
        try {
            call();
            return 0;
        } catch (const Exception& e) {
            return MessageIdOf(e);
        }
    }

    BasicConfig stored;
    std::unique_ptr<GuxProxyHandler> handler;
};

TEST_F(GuxProxyHandlerTest, AnOpenedSessionCarriesTheMirrorsNumberOnEveryCallUntilItIsClosed) {
    // The number has its top bit set on purpose. The caller gets it unsigned, while the requests
    // carry it as signed text: 2147483649 - 4294967296 = -2147483647.
    Mirror().SetNextSessionNumber(0x80000001u);
    const uint32_t number = Open(12);
    EXPECT_EQ(number, 0x80000001u);
    auto opens = Mirror().RequestsOf("initialize2");
    ASSERT_EQ(opens.size(), 1u);
    // No session number exists yet while opening, so this request carries the client type in its
    // place.
    EXPECT_EQ(opens[0].userData, "ClientType=Vek(server-guid)");
    EXPECT_EQ(opens[0].detail, "mirror-secret");

    // The opening text lacks the leading number every later request carries.
    EXPECT_EQ(FailureOf([&] { handler->GetConnection(Opening(12)); }), 7718);
    // The leading 5 is not the mirror's number; getConfig below must still carry the number that
    // the mirror gave out.
    const std::wstring later = L"5;" + Opening(12);
    auto connection = handler->GetConnection(later);
    {
        // The proxy is used with the connection's sync lock held, and the block gives the lock
        // back before the session is closed below.
        std::lock_guard<std::recursive_mutex> lock(connection->GetSyncLock());
        ConfigurationResponse reply;
        ASSERT_EQ(connection->GetSyncProxy().getConfig(reply), SOAP_OK);
    }
    EXPECT_EQ(Mirror().RequestsOf("getConfig").at(0).userData, "-2147483647");

    EXPECT_EQ(handler->Uninitialize(later), 0);
    EXPECT_EQ(Mirror().RequestsOf("unInitialize").size(), 1u);
    // Once the session is gone, looking it up and removing it fail with different numbers, 7716
    // and 7717.
    EXPECT_EQ(FailureOf([&] { handler->GetConnection(later); }), 7716);
    EXPECT_EQ(FailureOf([&] { handler->RemoveSession(later); }), 7717);
}

TEST_F(GuxProxyHandlerTest, RefusedOpeningsRegisterNothingAndCallTheMirrorOnlyWhenTheyMay) {
    Open(12);
    uint32_t number = 0;
    // A second opening of the same key: refused before the mirror is asked.
    EXPECT_EQ(FailureOf([&] { handler->Initialize(Opening(12), L"mirror-secret", false, number); }), 7783);
    EXPECT_EQ(Mirror().RequestsOf("initialize2").size(), 1u);
    // A host without an entry.
    EXPECT_EQ(FailureOf([&] {
                  handler->Initialize(FormatGuxSessionText(13, L"https://elsewhere:1", L"https://elsewhere:2"), L"",
                                      false, number);
              }),
              7719);
    // Counts requests of every kind: the only one is still the opening of console 12, so the
    // unknown host was refused without a call.
    EXPECT_EQ(Mirror().Requests().size(), 1u);
    // The mirror's own fault comes through once, with its text and code.
    Mirror().FailOperation("initialize2", "mirror refuses", 4711, 1);
    // FailureOf would give only the message number; the text and the code 4711 are checked here as
    // well.
    try {
        handler->Initialize(Opening(14), L"mirror-secret", false, number);
        FAIL() << "the mirror's fault was not passed on";
    } catch (const Exception& e) {
        EXPECT_NE(e.text().find(L"mirror refuses"), std::wstring::npos);
        EXPECT_EQ(e.code(), 4711);
    }
    // The failed opening of console 14 left no entry behind, which is why the same key can be
    // opened below without the refusal 7783.
    EXPECT_EQ(handler->SessionCount(), 1u);
    // The plain opening needs no password and sends the number 0.
    ASSERT_EQ(handler->Initialize(Opening(14), L"", true, number), 0);
    EXPECT_EQ(Mirror().RequestsOf("initialize").at(0).userData, "0");
    EXPECT_EQ(handler->SessionCount(), 2u);
}

TEST_F(GuxProxyHandlerTest, AMirrorWithoutLibraryChannelIsRefused) {
    BasicConfig config = stored;
    std::vector<GuxServerEntry> entries;
    // The list is read, extended and written back, so the two entries from SetUp stay in it.
    ReadGuxServerConfig(entries, config);
    AddGuxServerEntry(entries, L"unchannelled", 1, 2, false, true, L"");
    WriteGuxServerConfig(entries, stored);
    // The host has an entry, so the refusal comes from the hasMirror callback. No session was
    // opened either, yet the answer is 7719 and not 7716: the mirror is checked before the session
    // is looked up.
    EXPECT_EQ(
        FailureOf([&] { handler->GetConnection(L"1;" + FormatGuxSessionText(12, L"https://unchannelled:1", L"x")); }),
        7719);
}

TEST_F(GuxProxyHandlerTest, ClosingAConsoleClosesItsSessionsAtTheMirrorAndDroppingAMirrorTouchesOnlyIt) {
    Open(12);
    Open(12, L"localhost");
    Open(13);
    Open(14, L"localhost");
    handler->CloseConsoleSessions(12);
    EXPECT_EQ(Mirror().RequestsOf("unInitialize").size(), 2u);
    EXPECT_EQ(handler->SessionCount(), 2u);
    EXPECT_EQ(FailureOf([&] { handler->GetConnection(L"1;" + Opening(12)); }), 7716);

    handler->DropMirrorSessions(L"localhost");
    EXPECT_EQ(handler->SessionCount(), 1u);
    EXPECT_EQ(Mirror().RequestsOf("unInitialize").size(), 2u);  // dropped without calling the mirror
    // Must not throw: console 13 uses the other host name, and its session survives both steps.
    handler->GetConnection(L"1;" + Opening(13));
    EXPECT_EQ(FailureOf([&] { handler->GetConnection(L"1;" + Opening(14, L"localhost")); }), 7716);
}

TEST_F(GuxProxyHandlerTest, TheConsolesConfigurationNamesOneSessionTextPerMirror) {
    BasicConfig config = stored;
    // Adds a section with one key per stored mirror, the host name, whose value is exactly the
    // text a console opens its session with.
    handler->BuildGuiConfig(12, config);
    EXPECT_EQ(config.find_value(L"VEKUserParam", L"127.0.0.1"), Opening(12));
    EXPECT_EQ(config.get_key_names(L"VEKUserParam").size(), 2u);
    // Both searches must hit the same position. If the address or port were wrong, the first would
    // find nothing while the second still found the key.
    EXPECT_EQ(Opening(12).find(L"GuxUriSync=https://127.0.0.1:" + std::to_wstring(Mirror().SyncPort()) + L";"),
              Opening(12).find(L"GuxUriSync="));
    RemoveVekUserParamSection(config);
    EXPECT_FALSE(config.has_section(L"VEKUserParam"));
}

}  // namespace
