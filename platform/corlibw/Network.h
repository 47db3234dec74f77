#pragma once
// Host names and addresses. Addresses are texts in their usual form: dotted
// IPv4 ("10.0.0.1"), IPv6 in RFC 5952 form; an IPv4 peer reached over an
// IPv6 socket is shown in its dotted form.

#include <cstdint>
#include <string>

class Network {
public:
    // The name of this computer (gethostname). Throws Exception when the
    // system cannot tell it.
    static std::wstring getHostName();

    // The address of the far end of a connected socket; empty when the socket
    // is not valid or not connected.
    static std::wstring getPeerAddr(int socket);
    // The local address a socket is bound to; empty when the socket is not
    // valid or not bound.
    static std::wstring getSockAddr(int socket);

    // The host name of an address text (reverse look-up); empty when the text
    // is not an address or no name is known for it.
    static std::wstring getHostNameByAddr(const std::wstring& address);

    // The first IPv4 address of a host name or dotted address, as dotted
    // text; empty when the name does not resolve to an IPv4 address.
    static std::wstring getHostAddrByName(const std::wstring& host);
    // The first IPv4 address of a host name or dotted address, in network
    // byte order. Throws Exception (resolver text and code) when the name does
    // not resolve to an IPv4 address.
    static uint32_t GetHostAddr(const std::wstring& host);
};
