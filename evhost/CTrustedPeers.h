#pragma once
// The addresses from which the event manager takes requests that read or
// delete what it stores or touch its configuration: the management server's.
// Every other peer may only report for its own source (see CEvhostHandlers).
//
// Entries are IPv4 or IPv6 addresses or host names; a name counts with every
// address it resolves to when the list is made (a name that does not
// resolve is reported and left out). An IPv4 peer reached over IPv6
// ("::ffff:10.0.0.1") is the same as its IPv4 address.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTrustedPeers {
public:
    // Exactly the addresses of the entries. Entries that give no address are
    // appended to unresolved when it is given.
    explicit CTrustedPeers(const std::vector<std::wstring>& entries, std::vector<std::wstring>* unresolved = nullptr);

    // The default list: the addresses of the host of serverUri (the
    // management server's own address, "http://host:port"); without one,
    // 127.0.0.1 and ::1 (a server installed beside the event manager).
    static CTrustedPeers MakeDefault(const std::wstring& serverUri, std::vector<std::wstring>* unresolved = nullptr);

    // Whether a peer address (as text) is trusted; false for a text that is
    // not an address.
    bool IsTrusted(const std::string& address) const;
    // The trusted addresses as text, for the log.
    std::wstring Describe() const;

    // Whether two address texts name the same address (an IPv4 address and
    // its IPv6-mapped form are the same); false when either is no address.
    static bool SameAddress(const std::string& a, const std::string& b);

    // The host part of a URI ("https://[::1]:7000/x" gives "::1"); empty
    // when the text has none.
    static std::wstring HostOfUri(const std::wstring& uri);

private:
    using Address = std::array<uint8_t, 16>;  // IPv6 form, IPv4 mapped
    CTrustedPeers() = default;
    static bool Parse(const std::string& text, Address& address);
    void Add(const Address& address);
    void AddName(const std::wstring& entry, std::vector<std::wstring>* unresolved);

    std::vector<Address> m_addresses;
};
