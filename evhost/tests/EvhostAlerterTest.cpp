// The alert rules against the real evhost on loopback and a mail sink.

#include "CEvhostTestProcess.h"
#include "CMailSink.h"
#include "EvhostTestWire.h"

#include "evhost/CAlerter.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

namespace {

TEST(EvhostAlerterTest, LevelTextsNameTheLevelCodes) {
    // Codes 2 and 3 share one text, so the text cannot be turned back into a code. A code outside
    // 0 to 5, a negative one included, keeps its number in the text.
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {0, L"Critical"}, {1, L"Warning"}, {2, L"Informational"}, {3, L"Informational"},
        {4, L"Security"}, {5, L"Error"},   {6, L"Unknown: 6"},    {-1, L"Unknown: -1"},
    };
    for (const auto& [level, text] : cases) EXPECT_EQ(CAlerter::LevelText(level), text) << level;
}

// Runs the event manager with a mail sink as its SMTP server. SetUp writes the mail settings, each
// test adds its rules, and StartEvhost comes last, because the settings have to be in the
// configuration before the program starts.
class EvhostAlerterMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_evhost.Set(L"communication", L"smtp_server", Utf8ToWide(m_sink.Address()));
        m_evhost.Set(L"communication", L"smtp_from", L"evhost@example.org");
        m_evhost.Set(L"communication", L"smtp_login_required", L"false");
        m_evhost.Set(L"evhost.general", L"smtp_to", L"admin@example.org");
    }

    // The values are texts so that a test can choose their spelling, as with "TRUE" below. The key
    // of the kind is a parameter because a rule may hold it under "notification" or under "type".
    void Rule(int n, const wchar_t* enable, const wchar_t* level, const wchar_t* count, const wchar_t* kindKey,
              const wchar_t* kind) {
        const std::wstring section = L"evhost.rule" + std::to_wstring(n);
        m_evhost.Set(section, L"enable", enable);
        m_evhost.Set(section, L"level", level);
        m_evhost.Set(section, L"nrevents", count);
        m_evhost.Set(section, kindKey, kind);
    }

    // The events come by value because the wire array takes a pointer to a vector that can be
    // changed; the copy lives until the call has returned. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Send(std::vector<RepEntEvent> events) {
        RepEntEventArray array;
        array.array = &events;
        xsd__uint id = 8;
        struct empty out;
        ASSERT_EQ(m_client->sendReport(&id, &array, &out), SOAP_OK) << FaultText(m_client->soap);
    }

    // Source 8 is registered before the first report, so that the mails can name it as "mail
    // source (8)".
    void StartEvhost() {
        m_evhost.Start();
        m_client = m_evhost.Client();
        EntityInfo source = MakeSource(8, "mail source");
        xsd__long serverTime = 0;
        ASSERT_EQ(m_client->registerSource(&source, serverTime), SOAP_OK);
    }

    // Members are destroyed in reverse order: the client, the process, then the sink. The sink
    // therefore outlives the process that mails to it.
    CMailSink m_sink;
    CEvhostTestProcess m_evhost;
    std::unique_ptr<EnterpriseEvhost> m_client;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(EvhostAlerterMailTest, AnEnabledRuleMailsOnceItsCountIsReachedAndADisabledOneNever) {
    Rule(1, L"true", L"0", L"3", L"notification", L"1");   // three critical events
    Rule(2, L"false", L"5", L"1", L"notification", L"1");  // every error, but off
    Rule(3, L"TRUE", L"1", L"1", L"type", L"1");           // every warning (the kind under "type")
    StartEvhost();

    // Two critical events and an error, then a warning: the alerter works in
    // order, so the warning's mail shows that everything before it was
    // counted, and only the warning rule has mailed.
    Send({MakeEvent("critical one", 0, 20, 1700000001), MakeEvent("error one", 5, 20, 1700000002)});
    // Rule 1 now stands at two of its three events; the error between them does not count for it.
    Send({MakeEvent("critical two", 0, 20, 1700000003)});
    Send({MakeEvent("warning one", 1, 30, 1700000004)});
    std::vector<CSinkMail> mails = m_sink.WaitForMails(1);
    ASSERT_EQ(mails.size(), 1u) << m_evhost.ReadLog();
    EXPECT_TRUE(Contains(mails[0].data, "1 events of level Warning")) << mails[0].data;
    EXPECT_TRUE(Contains(mails[0].data, "warning one")) << mails[0].data;

    // The third critical event.
    Send({MakeEvent("critical three", 0, 20, 1700000005)});
    mails = m_sink.WaitForMails(2);
    ASSERT_EQ(mails.size(), 2u) << m_evhost.ReadLog();
    const CSinkMail& alert = mails[1];
    EXPECT_EQ(alert.from, "evhost@example.org");
    EXPECT_EQ(alert.recipients, std::vector<std::string>({"admin@example.org"}));
    EXPECT_TRUE(Contains(alert.data, "Subject: Event manager alert: 3 events of level Critical")) << alert.data;
    for (const char* event : {"critical one", "critical two", "critical three"})
        EXPECT_TRUE(Contains(alert.data, event)) << event << "\n" << alert.data;
    // The error arrived between the critical events, but a mail lists only the events that its
    // rule counted.
    EXPECT_FALSE(Contains(alert.data, "error one")) << alert.data;
    EXPECT_TRUE(Contains(alert.data, "mail source (8)")) << alert.data;

    // The count starts afresh: one more critical event mails nothing, and a
    // warning behind it is the only further mail.
    Send({MakeEvent("critical four", 0, 20, 1700000006), MakeEvent("error two", 5, 20, 1700000007)});
    // By now "critical four" has brought rule 1 to one of three, so only rule 3 has something to
    // mail.
    Send({MakeEvent("warning two", 1, 30, 1700000008)});
    mails = m_sink.WaitForMails(3);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_TRUE(Contains(mails[2].data, "warning two")) << mails[2].data;
    // The process is stopped before the last count, so that it cannot add a mail after the sink
    // has been read.
    m_evhost.Stop();
    EXPECT_EQ(m_sink.Mails().size(), 3u);
}

// Rule 2 serves as the marker: its mail comes after the two security events have been handled, so
// the log can be read without a further wait.
TEST_F(EvhostAlerterMailTest, ANetworkMessageIsLoggedAtWarning) {
    Rule(1, L"true", L"4", L"2", L"notification", L"2");  // two security events, network message
    Rule(2, L"true", L"1", L"1", L"notification", L"1");  // every warning, mail
    StartEvhost();
    Send({MakeEvent("intrusion one", 4, 20, 1700000001), MakeEvent("intrusion two", 4, 20, 1700000002)});
    Send({MakeEvent("warning", 1, 20, 1700000003)});
    ASSERT_EQ(m_sink.WaitForMails(1).size(), 1u);
    const std::string log = m_evhost.ReadLog();
    EXPECT_TRUE(Contains(log, "warning Alert rule 1 asks for a network message")) << log;
    EXPECT_TRUE(Contains(log, "2 events of level Security")) << log;
}

}  // namespace
