/*
 * Exercises the Network helpers against real loopback sockets and the system resolver, so expected
 * values come from the kernel and libc and not from the helpers themselves. Listen hands back the
 * address the system gave it, and the connection test feeds that to connect. One thread is enough
 * for both ends, because the kernel completes the handshake into the listen backlog before accept
 * is called. The descriptors sit in Fd objects, so an ASSERT that leaves a test early still closes
 * them. Missing IPv6 skips the IPv6 checks, while IPv4 loopback is required.
 */
#include "KvLoopback.h"
#include "corlibw/Exception.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// Sole owner of one descriptor, closed at the end of the scope. Copying is deleted because two
// owners would close the same number twice, and the second close could hit a descriptor opened in
// between. A negative value means nothing to close, so the -1 of a failed call can be stored as it
// is.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A listening socket on the loopback address of the family, port chosen by
// the system; -1 when the family is not available here.
int Listen(int family, sockaddr_storage& bound, socklen_t& len) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage sa{};
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(sa);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof in;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        len = sizeof in6;
    }
    // The port in sa is still zero, which makes bind pick a free one, so getsockname has to follow
    // to learn it. len serves twice: as the address size for bind, then as the capacity of bound,
    // where getsockname writes back the real size.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(NetworkTest, HostNameIsThisComputers) {
    // The buffer has one byte more than gethostname is told of. That byte stays zero and ends the
    // string even if a name of full length is written without its terminator.
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(Network::getHostName(), Utf8ToWide(name));
}

TEST(NetworkTest, SocketAddressesOfALoopbackConnection) {
    struct Case {
        int family;
        const wchar_t* address;
    };
    const Case cases[] = {{AF_INET, L"127.0.0.1"}, {AF_INET6, L"::1"}};
    for (const Case& c : cases) {
        sockaddr_storage bound{};
        socklen_t len = 0;
        Fd listener(Listen(c.family, bound, len));
        if (listener.get() < 0) {
            // Ends the test for IPv4; for IPv6 the assertion holds and the case is passed over.
            ASSERT_NE(c.family, AF_INET) << "no IPv4 loopback";
            continue;  // no IPv6 loopback in this environment
        }
        Fd client(::socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&bound), len), 0);
        Fd server(::accept(listener.get(), nullptr, nullptr));
        ASSERT_GE(server.get(), 0);

        // Both ends have the same loopback address and differ in the port, which the returned text
        // leaves out.
        EXPECT_EQ(Network::getSockAddr(client.get()), c.address);
        EXPECT_EQ(Network::getPeerAddr(client.get()), c.address);
        EXPECT_EQ(Network::getPeerAddr(server.get()), c.address);
        EXPECT_EQ(Network::getSockAddr(listener.get()), c.address);
        // A listening socket has no peer.
        EXPECT_EQ(Network::getPeerAddr(listener.get()), L"");
    }
    EXPECT_EQ(Network::getPeerAddr(-1), L"");
    EXPECT_EQ(Network::getSockAddr(-1), L"");
}

TEST(NetworkTest, IPv4PeerOnADualStackSocketIsDotted) {
    Fd listener(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) GTEST_SKIP() << "no IPv6 sockets here";
    int off = 0;
    ::setsockopt(listener.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        GTEST_SKIP() << "no IPv6 addresses here";
    }
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    socklen_t len = sizeof any;
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&any), &len), 0);

    sockaddr_in to = kvtest::LoopbackAddress(ntohs(any.sin6_port));
    Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    Fd server(::accept(listener.get(), nullptr, nullptr));
    ASSERT_GE(server.get(), 0);
    EXPECT_EQ(Network::getPeerAddr(server.get()), L"127.0.0.1");
    EXPECT_EQ(Network::getSockAddr(server.get()), L"127.0.0.1");
}

TEST(NetworkTest, ResolvesNamesToIPv4) {
    struct Case {
        const wchar_t* host;
        const wchar_t* address;  // empty: does not resolve
    };
    // Names under .invalid are reserved and never resolve, which makes the last case a dependable
    // failure.
    const Case cases[] = {
        {L"127.0.0.1", L"127.0.0.1"},   {L"10.1.2.3", L"10.1.2.3"}, {L"localhost", L"127.0.0.1"}, {L"", L""},
        {L"no-such-host.invalid", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Network::getHostAddrByName(c.host), c.address) << WideToUtf8(c.host);
        if (*c.address) {
            in_addr expected{};
            ASSERT_EQ(inet_pton(AF_INET, WideToUtf8(c.address).c_str(), &expected), 1);
            EXPECT_EQ(Network::GetHostAddr(c.host), expected.s_addr) << WideToUtf8(c.host);
        } else {
            // The same failure shows differently in the two functions: getHostAddrByName returned
            // an empty string above, GetHostAddr throws with a code other than zero.
            try {
                Network::GetHostAddr(c.host);
                ADD_FAILURE() << "resolved " << WideToUtf8(c.host);
            } catch (const Exception& e) {
                EXPECT_NE(e.text().find(L"Cannot resolve host"), std::wstring::npos) << e.what();
                EXPECT_NE(e.code(), 0);
            }
        }
    }
}

TEST(NetworkTest, ReverseLookUpOfAddresses) {
    // Which name comes back depends on the machine's configuration, so just its presence is
    // checked.
    EXPECT_FALSE(Network::getHostNameByAddr(L"127.0.0.1").empty());
    EXPECT_EQ(Network::getHostNameByAddr(L"not an address"), L"");
    EXPECT_EQ(Network::getHostNameByAddr(L""), L"");
}
