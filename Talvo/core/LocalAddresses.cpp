#include "LocalAddresses.h"

#include "corlibw/StringConv.h"

#include <fstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

int InterfaceType(const std::string& name) {
    std::ifstream in("/sys/class/net/" + name + "/type");
    int type = 0;
    return (in >> type) ? type : 0;
}

}  // namespace

std::vector<std::wstring> GetLocalAddresses(const std::vector<LocalInterfaceAddress>& interfaces) {
    std::vector<std::wstring> addresses;
    for (const LocalInterfaceAddress& entry : interfaces)
        if (entry.type == 1 && !entry.loopback) addresses.push_back(Utf8ToWide(entry.address));
    return addresses;
}

std::vector<std::wstring> GetLocalAddresses() {
    std::vector<LocalInterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        interfaces.push_back({entry->ifa_name, text, InterfaceType(entry->ifa_name), (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(list);
    return GetLocalAddresses(interfaces);
}
