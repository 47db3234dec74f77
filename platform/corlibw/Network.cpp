/*
 * Wraps the system's socket and resolver calls, turning wide strings into UTF-8 on the way in and
 * results back on the way out. Peer and local addresses share one formatter, and both forward
 * look-ups share one IPv4 resolver. The look-ups keep no state between calls. Most failures come
 * back as an empty text; only the host name query and the numeric look-up throw.
 */
#include "corlibw/Network.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Text form of a socket address; an IPv4-mapped IPv6 address in dotted form.
std::wstring AddressText(const sockaddr_storage& sa) {
    char text[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
        if (!inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) return L"";
        return Utf8ToWide(text);
    }
    if (sa.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            in_addr v4;
            std::memcpy(&v4, in6.sin6_addr.s6_addr + 12, sizeof v4);
            if (!inet_ntop(AF_INET, &v4, text, sizeof text)) return L"";
        } else if (!inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) {
            return L"";
        }
        return Utf8ToWide(text);
    }
    // Other families, such as Unix domain sockets, have no IP address to show.
    return L"";
}

// Resolves host to its first IPv4 address; 0 on success, else a getaddrinfo code.
int ResolveIPv4(const std::wstring& host, in_addr& out) {
    if (host.empty()) return EAI_NONAME;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(WideToUtf8(host).c_str(), nullptr, &hints, &list);
    if (rc != 0) return rc;
    int result = EAI_NONAME;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            // Copied out by value, because freeaddrinfo releases the whole list below.
            out = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
            result = 0;
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

}  // namespace

std::wstring Network::getHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so a truncated name is still terminated.
    if (::gethostname(name, sizeof name - 1) != 0) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        throw Exception(L"Cannot read the host name: " + Utf8ToWide(std::strerror(err)), err);
    }
    return Utf8ToWide(name);
}

std::wstring Network::getPeerAddr(int socket) {
    if (socket < 0) return L"";
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return L"";
    return AddressText(sa);
}

std::wstring Network::getSockAddr(int socket) {
    if (socket < 0) return L"";
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return L"";
    return AddressText(sa);
}

std::wstring Network::getHostNameByAddr(const std::wstring& address) {
    const std::string text = WideToUtf8(address);
    sockaddr_storage sa{};
    socklen_t len = 0;
    // Both references overlay the same zeroed storage; the family and length are set only once a
    // parse succeeds.
    auto& in = reinterpret_cast<sockaddr_in&>(sa);
    auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
    if (inet_pton(AF_INET, text.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        len = sizeof in;
    } else if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        len = sizeof in6;
    } else {
        return L"";
    }
    char host[NI_MAXHOST] = {};
    // Without NI_NAMEREQD an address with no name would succeed and return its own numeric text.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), len, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        return L"";
    }
    return Utf8ToWide(host);
}

std::wstring Network::getHostAddrByName(const std::wstring& host) {
    in_addr addr{};
    if (ResolveIPv4(host, addr) != 0) return L"";
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof text)) return L"";
    return Utf8ToWide(text);
}

uint32_t Network::GetHostAddr(const std::wstring& host) {
    in_addr addr{};
    const int rc = ResolveIPv4(host, addr);
    if (rc != 0) {
        // For EAI_SYSTEM the cause is in errno, yet the exception's code is still rc.
        const std::wstring reason = rc == EAI_SYSTEM ? Utf8ToWide(std::strerror(errno)) : Utf8ToWide(gai_strerror(rc));
        throw Exception(L"Cannot resolve host \"" + host + L"\": " + reason, rc);
    }
    return addr.s_addr;
}
