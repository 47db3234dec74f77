#include "service/CIpAddress.h"

#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <arpa/inet.h>

std::wstring CIpAddress::ToString() const {
    in_addr address;
    address.s_addr = m_address;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return std::wstring();
    return AnsiToWide(text);
}

CIpAddress CIpAddress::Resolve(const std::wstring& host) {
    const size_t start = host.find_first_not_of(L"/\\");
    if (start == std::wstring::npos) return CIpAddress();
    const std::wstring dotted = Network::getHostAddrByName(host.substr(start));
    in_addr address;
    if (dotted.empty() || ::inet_pton(AF_INET, WideToAnsi(dotted).c_str(), &address) != 1) return CIpAddress();
    return CIpAddress(address.s_addr);
}
