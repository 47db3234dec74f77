// Session texts of the consoles' mirror requests and the stored mirror list.

#include "mirror/GuxSessionText.h"

#include "nodes/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

using nodetest::MessageIdOf;

class GuxSessionTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }
};

// Parses the text and gives 0 or the number of the failure. A null pointer tells the parser that a
// piece is not needed; the session and the sync address are asked for in every call.
long FailureOf(const std::wstring& text, bool needLeading, bool needAsync) {
    uint32_t session = 0;
    int32_t leading = 0;
    std::wstring sync, async;
    try {
        ParseGuxSessionText(text, &session, needLeading ? &leading : nullptr, &sync, needAsync ? &async : nullptr);
        return 0;
    } catch (const Exception& e) {
        return MessageIdOf(e);
    }
}

TEST_F(GuxSessionTextTest, TextsAreWrittenAndReadBack) {
    const std::wstring text = FormatGuxSessionText(12, L"https://m:7050", L"https://m:7051");
    EXPECT_EQ(text, L"VekSessionID=12;GuxUriSync=https://m:7050;GuxUriAsync=https://m:7051");
    uint32_t session = 0;
    int32_t leading = 0;
    std::wstring sync, async;
    ParseGuxSessionText(L"1;" + text, &session, &leading, &sync, &async);
    EXPECT_EQ(session, 12u);
    EXPECT_EQ(leading, 1);
    EXPECT_EQ(sync, L"https://m:7050");
    EXPECT_EQ(async, L"https://m:7051");
    // Here only the session is asked for, so the missing leading number is no failure.
    ParseGuxSessionText(text + L";VekSessionID=13;Other=1", &session, nullptr, nullptr, nullptr);
    EXPECT_EQ(session, 13u);  // the later piece wins, unknown keys are ignored
}

TEST_F(GuxSessionTextTest, ANeededPieceMissingOrANumberBeyond32BitsIs7718) {
    // The addresses are plain letters, since the parser does not check that they look like
    // addresses.
    const std::wstring text = FormatGuxSessionText(12, L"S", L"A");
    struct Case {
        std::wstring text;
        bool needLeading;
        bool needAsync;
        long failure;
    };
    // The limits sit around 32 bits: 4294967296 would wrap to 0 and is refused, while 4294967295
    // still fits the unsigned session number. The leading number is signed, and -1 as a session is
    // refused instead of turning into 4294967295.
    const Case cases[] = {
        {text, false, true, 0},     // an opening
        {text, true, false, 7718},  // later requests need the leading number
        {L"77;" + text, true, true, 0},
        {L"VekSessionID=12;GuxUriSync=S;77", true, false, 7718},  // the number must come first
        {L"4294967296;" + text, true, false, 7718},               // never wrapped into another number
        {L"1;VekSessionID=4294967296;GuxUriSync=S", true, false, 7718},
        {L"1;VekSessionID=-1;GuxUriSync=S", true, false, 7718},
        {L"1;VekSessionID=4294967295;GuxUriSync=S", true, false, 0},
        {L"1;GuxUriSync=S", true, false, 7718},
        {L"1;vekSessionID=12;GuxUriSync=S", true, false, 7718},  // keys are case-sensitive
        {L"", false, false, 7718},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(FailureOf(c.text, c.needLeading, c.needAsync), c.failure);
    }
}

TEST_F(GuxSessionTextTest, TheStoredListReadsKeysInAnyCaseAndWritesOnlyWhatIsSet) {
    BasicConfig config;
    config.manual_set(L"ServerName=mirror1", L"PORT", L"8050");
    config.manual_set(L"ServerName=mirror1", L"Port_Async", L"8051");
    // The two switches read unknown words differently. Authentication is on only for "true", so
    // "yes" leaves it off for mirror2; the name check is off only for "false", so "no" leaves it
    // on for mirror1. Case does not matter for either.
    config.manual_set(L"ServerName=mirror1", L"ssl_server_auth_enable", L"TRUE");
    config.manual_set(L"ServerName=mirror1", L"ssl_server_auth_cn_check_enable", L"no");
    config.manual_set(L"ServerName=mirror2", L"ssl_server_auth_enable", L"yes");
    config.manual_set(L"ServerName=mirror2", L"ssl_server_auth_cn_check_enable", L"False");
    config.manual_set(L"servername=mirror3", L"port", L"1");  // settings from a console come in lower case
    // A section that is no mirror entry: the reader must skip it, and the writer must leave it as
    // it is.
    config.manual_set(L"general", L"keep", L"me");
    std::vector<GuxServerEntry> entries;
    ReadGuxServerConfig(entries, config);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].serverName, L"mirror3");
    EXPECT_EQ(entries[2].port, 1);
    // With mirror3 taken off the list, the write below also has to remove its section; the second
    // read finds two entries.
    entries.pop_back();
    EXPECT_EQ(entries[0].serverName, L"mirror1");
    EXPECT_EQ(entries[0].port, 8050);
    EXPECT_EQ(entries[0].asyncPort, 8051);
    EXPECT_TRUE(entries[0].serverAuthentication);
    EXPECT_TRUE(entries[0].commonNameCheck);
    EXPECT_EQ(entries[1].port, 7050);  // defaults
    EXPECT_EQ(entries[1].asyncPort, 7051);
    EXPECT_FALSE(entries[1].serverAuthentication);
    EXPECT_FALSE(entries[1].commonNameCheck);

    // The password holds a character outside ASCII, so the round trip covers more than plain
    // letters.
    entries[0].loginPassword = L"geheim-ü";
    WriteGuxServerConfig(entries, config);
    EXPECT_EQ(config.find_value(L"general", L"keep"), L"me");
    // mirror2 has no password, so no key is written for it, not even an empty one.
    EXPECT_FALSE(config.has_key(L"ServerName=mirror2", L"login_password"));
    const std::wstring stored = config.find_value(L"ServerName=mirror1", L"login_password");
    EXPECT_FALSE(stored.empty());
    // The stored text must not show the password in readable form, yet reading the list again has
    // to give an equal entry.
    EXPECT_EQ(stored.find(L"geheim"), std::wstring::npos);
    // The writer stores the meaning that was read, not the old word: "no" has become "true".
    EXPECT_EQ(config.find_value(L"ServerName=mirror1", L"ssl_server_auth_cn_check_enable"), L"true");
    std::vector<GuxServerEntry> again;
    ReadGuxServerConfig(again, config);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], entries[0]);
    EXPECT_EQ(again[1], entries[1]);
}

}  // namespace
