#pragma once
// One IPv4 address as an unsigned 32-bit number in network byte order. All
// bits set means no address.

#include <cstdint>
#include <string>

// <netdb.h> (which the SOAP runtime's header pulls in) defines NO_ADDRESS, an
// obsolete resolver code, as a macro; it would hide the constant below in
// every unit that sees both headers.
#include <netdb.h>
#undef NO_ADDRESS

class CIpAddress {
public:
    static constexpr uint32_t NO_ADDRESS = 0xFFFFFFFFu;

    // An address built without a value holds no address.
    CIpAddress() = default;
    CIpAddress(uint32_t addressNetworkOrder) : m_address(addressNetworkOrder) {}

    void Clear() { m_address = NO_ADDRESS; }
    bool IsValid() const { return m_address != NO_ADDRESS; }
    uint32_t GetAddress() const { return m_address; }

    // Dotted decimal form (no address reads 255.255.255.255).
    std::wstring ToString() const;

    // The first IPv4 address of a host name or dotted address; leading "/"
    // and "\" are dropped first (\\pc1 resolves pc1). No address when the name
    // does not resolve.
    static CIpAddress Resolve(const std::wstring& host);

private:
    uint32_t m_address = NO_ADDRESS;
};
