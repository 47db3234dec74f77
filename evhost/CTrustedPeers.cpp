#include "evhost/CTrustedPeers.h"

#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

bool IsIpv4Mapped(const std::array<uint8_t, 16>& a) {
    static const uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.data(), kPrefix, sizeof kPrefix) == 0;
}

std::array<uint8_t, 16> FromSockaddr(const sockaddr* sa, bool& ok) {
    std::array<uint8_t, 16> address{};
    ok = false;
    if (sa->sa_family == AF_INET) {
        address[10] = address[11] = 0xff;
        std::memcpy(address.data() + 12, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        ok = true;
    } else if (sa->sa_family == AF_INET6) {
        std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
        ok = true;
    }
    return address;
}

}  // namespace

CTrustedPeers::CTrustedPeers(const std::vector<std::wstring>& entries, std::vector<std::wstring>* unresolved) {
    for (const std::wstring& entry : entries) AddName(entry, unresolved);
}

CTrustedPeers CTrustedPeers::MakeDefault(const std::wstring& serverUri, std::vector<std::wstring>* unresolved) {
    CTrustedPeers peers;
    const std::wstring host = HostOfUri(serverUri);
    if (host.empty()) {
        peers.AddName(L"127.0.0.1", nullptr);
        peers.AddName(L"::1", nullptr);
    } else {
        peers.AddName(host, unresolved);
    }
    return peers;
}

bool CTrustedPeers::Parse(const std::string& text, Address& address) {
    address.fill(0);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address[10] = address[11] = 0xff;
        std::memcpy(address.data() + 12, &v4, 4);
        return true;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(address.data(), &v6, 16);
        return true;
    }
    return false;
}

void CTrustedPeers::Add(const Address& address) {
    if (std::find(m_addresses.begin(), m_addresses.end(), address) == m_addresses.end()) m_addresses.push_back(address);
}

void CTrustedPeers::AddName(const std::wstring& entry, std::vector<std::wstring>* unresolved) {
    const std::string name = WideToUtf8(get_trim(entry));
    if (name.empty()) return;
    Address address{};
    if (Parse(name, address)) {
        Add(address);
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    bool any = false;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0) {
        for (addrinfo* ai = result; ai; ai = ai->ai_next) {
            bool ok = false;
            const Address resolved = FromSockaddr(ai->ai_addr, ok);
            if (ok) {
                Add(resolved);
                any = true;
            }
        }
        ::freeaddrinfo(result);
    }
    if (!any && unresolved) unresolved->push_back(entry);
}

bool CTrustedPeers::IsTrusted(const std::string& text) const {
    Address address{};
    if (!Parse(text, address)) return false;
    return std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end();
}

bool CTrustedPeers::SameAddress(const std::string& a, const std::string& b) {
    Address first{};
    Address second{};
    return Parse(a, first) && Parse(b, second) && first == second;
}

std::wstring CTrustedPeers::Describe() const {
    std::wstring text;
    for (const Address& address : m_addresses) {
        char buffer[INET6_ADDRSTRLEN] = {};
        if (IsIpv4Mapped(address))
            ::inet_ntop(AF_INET, address.data() + 12, buffer, sizeof buffer);
        else
            ::inet_ntop(AF_INET6, address.data(), buffer, sizeof buffer);
        if (!text.empty()) text += L", ";
        text += Utf8ToWide(buffer);
    }
    return text.empty() ? L"none" : text;
}

std::wstring CTrustedPeers::HostOfUri(const std::wstring& uri) {
    std::wstring rest = get_trim(uri);
    const size_t scheme = rest.find(L"://");
    if (scheme != std::wstring::npos) rest = rest.substr(scheme + 3);
    const size_t at = rest.find_first_of(L"@/");
    if (at != std::wstring::npos && rest[at] == L'@') rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == L'[') {
        const size_t close = rest.find(L']');
        return close == std::wstring::npos ? std::wstring() : rest.substr(1, close - 1);
    }
    const size_t end = rest.find_first_of(L":/?#");
    return end == std::wstring::npos ? rest : rest.substr(0, end);
}
