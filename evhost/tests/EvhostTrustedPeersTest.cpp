// The trusted-address list.

#include "evhost/CTrustedPeers.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

namespace {

TEST(EvhostTrustedPeersTest, AConfiguredListTrustsExactlyItsAddresses) {
    std::vector<std::wstring> unresolved;
    // The four entries cover an IPv4 address, an IPv6 address, a name that resolves and one that
    // does not. The failing name lands in unresolved as it was written, and the entries beside it
    // still count.
    const CTrustedPeers peers({L"10.0.0.1", L"2001:db8::5", L"localhost", L"no-such-host.invalid"}, &unresolved);
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.1", true},   {"::ffff:10.0.0.1", true},  // the same peer over IPv6
        {"10.0.0.2", false},  {"2001:db8::5", true},     {"2001:0db8:0000::0005", true}, {"2001:db8::6", false},
        {"127.0.0.1", true},   // localhost resolves to it
        {"127.0.0.2", false},  // loopback is not trusted as a whole here
        {"", false},          {"not an address", false}, {"10.0.0.1 ", false},
    };
    for (const auto& [address, trusted] : cases) EXPECT_EQ(peers.IsTrusted(address), trusted) << address;
    EXPECT_EQ(unresolved, std::vector<std::wstring>({L"no-such-host.invalid"}));
}

TEST(EvhostTrustedPeersTest, TheDefaultTrustsTheServersHostOnly) {
    struct Case {
        const wchar_t* serverUri;
        const char* address;
        bool trusted;
    };
    const Case cases[] = {
        {L"https://192.0.2.44:7000", "192.0.2.44", true},
        {L"https://192.0.2.44:7000", "127.0.0.1", false},
        {L"https://192.0.2.44:7000", "::1", false},
        {L"https://192.0.2.44:7000", "198.51.100.1", false},
        {L"http://127.0.0.1:7000", "127.0.0.1", true},
        {L"http://127.0.0.1:7000", "::ffff:127.0.0.1", true},
        {L"http://127.0.0.1:7000", "127.0.0.2", false},
        {L"", "127.0.0.1", true},  // no server named: the one beside it
        {L"", "::1", true},
        {L"", "127.0.0.2", false},
        {L"", "192.0.2.44", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTrustedPeers::MakeDefault(c.serverUri).IsTrusted(c.address), c.trusted)
            << WideToUtf8(c.serverUri) << " " << c.address;
}

TEST(EvhostTrustedPeersTest, HostOfUri) {
    // Scheme, user, port, path and the brackets of an IPv6 host all drop away. A text without a
    // scheme counts as the host itself.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"http://server.example:7000", L"server.example"},
        {L"https://10.1.2.3:7000/path", L"10.1.2.3"},
        {L"http://[2001:db8::1]:7000", L"2001:db8::1"},
        {L"http://user@host.example/", L"host.example"},
        {L"server.example", L"server.example"},
        {L"", L""},
    };
    for (const auto& [uri, host] : cases) EXPECT_EQ(CTrustedPeers::HostOfUri(uri), host) << uri;
}

TEST(EvhostTrustedPeersTest, SameAddress) {
    EXPECT_TRUE(CTrustedPeers::SameAddress("10.0.0.1", "::ffff:10.0.0.1"));
    EXPECT_FALSE(CTrustedPeers::SameAddress("10.0.0.1", "10.0.0.10"));
    // Equal text is not enough: "host" equals "host" and still fails, because neither side is an
    // address. A peer whose address is empty therefore cannot match an empty entry.
    EXPECT_FALSE(CTrustedPeers::SameAddress("", ""));
    EXPECT_FALSE(CTrustedPeers::SameAddress("host", "host"));
}

}  // namespace
