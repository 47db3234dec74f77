// The server's copy of a mirror's settings and how its five settings read.

#include "mirror/GuxBasicConfig.h"

#include <gtest/gtest.h>

namespace {

// Builds a configuration of one section with one key, so that a load from it leaves every other
// setting absent.
GuxConfiguration One(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    return {{section, {{key, value}}}};
}

// Without any load the getters must answer with usable defaults: the address is the bind address,
// not an empty text.
TEST(GuxBasicConfigTest, BeforeTheFirstCopyNothingIsSet) {
    GuxBasicConfig config;
    EXPECT_EQ(config.GetHttpServerPort(), 0);
    EXPECT_EQ(config.GetHttpServerTestPort(), 0);
    EXPECT_FALSE(config.GetTestMode());
    EXPECT_FALSE(config.GetAutomaticMode());
    EXPECT_EQ(config.GetHttpServerIp(), L"0.0.0.0");
}

TEST(GuxBasicConfigTest, PortsReadTheNumberAtTheStartOfTheValue) {
    struct Case {
        const wchar_t* value;
        int32_t port;
    };
    // Reading stops at the first character that is not a digit, so "80abc" gives 80. A leading
    // blank is skipped, a sign is kept, and a text without a number gives 0. 99999999999 does not
    // fit in 32 bits and is capped at INT32_MAX instead of wrapping.
    for (const Case& c : {Case{L"8080", 8080}, Case{L"80abc", 80}, Case{L" 81", 81}, Case{L"x", 0}, Case{L"", 0},
                          Case{L"-5", -5}, Case{L"99999999999", INT32_MAX}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        GuxBasicConfig config;
        // Both port keys get the same text, so one table proves that the two getters follow the
        // same reading rule.
        config.LoadFromGuxConfiguration(
            {{L"gux.communication", {{L"http_server_port", c.value}, {L"http_server_port_test", c.value}}}});
        EXPECT_EQ(config.GetHttpServerPort(), c.port);
        EXPECT_EQ(config.GetHttpServerTestPort(), c.port);
    }
}

TEST(GuxBasicConfigTest, ModesAreTrueForTrueInAnyCaseOrOne) {
    struct Case {
        const wchar_t* value;
        bool on;
    };
    for (const Case& c : {Case{L"TRUE", true}, Case{L"True", true}, Case{L"1", true}, Case{L"yes", false},
                          Case{L"0", false}, Case{L"", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        GuxBasicConfig config;
        // The two modes live in different sections, testmode in gux.general and automatic_mode in
        // gux.update, yet must read the same text alike.
        config.LoadFromGuxConfiguration(
            {{L"gux.general", {{L"testmode", c.value}}}, {L"gux.update", {{L"automatic_mode", c.value}}}});
        EXPECT_EQ(config.GetTestMode(), c.on);
        EXPECT_EQ(config.GetAutomaticMode(), c.on);
    }
}

TEST(GuxBasicConfigTest, TheAddressFallsBackToTheBindAddress) {
    GuxBasicConfig config;
    config.LoadFromGuxConfiguration(One(L"gux.communication", L"http_server_ip", L"127.0.0.7"));
    EXPECT_EQ(config.GetHttpServerIp(), L"127.0.0.7");
    // Names under .invalid are reserved never to resolve, so the getter has to go on to the ip key
    // of the communication section.
    config.LoadFromGuxConfiguration({{L"gux.communication", {{L"http_server_ip", L"no-such-host.invalid"}}},
                                     {L"communication", {{L"ip", L"127.0.0.9"}}}});
    EXPECT_EQ(config.GetHttpServerIp(), L"127.0.0.9");
    config.LoadFromGuxConfiguration(One(L"gux.communication", L"http_server_ip", L""));
    EXPECT_EQ(config.GetHttpServerIp(), L"0.0.0.0");
}

TEST(GuxBasicConfigTest, ACopyReplacesEverythingTheLastOneSetAndTheLaterOfTwoKeysWins) {
    GuxBasicConfig config;
    // The port key stands twice in one section, 80 and then 81; the result has to be 81.
    config.LoadFromGuxConfiguration(
        {{L"gux.communication", {{L"http_server_port", L"80"}, {L"http_server_port", L"81"}}},
         {L"gux.general", {{L"testmode", L"1"}}}});
    EXPECT_EQ(config.GetHttpServerPort(), 81);
    EXPECT_TRUE(config.GetTestMode());
    // This load names only the automatic mode, so port 81 and the test mode must fall back to 0
    // and false.
    config.LoadFromGuxConfiguration(One(L"gux.update", L"automatic_mode", L"true"));
    EXPECT_EQ(config.GetHttpServerPort(), 0);
    EXPECT_FALSE(config.GetTestMode());
    EXPECT_TRUE(config.GetAutomaticMode());
}

}  // namespace
