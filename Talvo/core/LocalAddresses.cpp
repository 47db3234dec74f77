/*
 * Collects the IPv4 entries that getifaddrs reports, adds type and wireless state from
 * /sys/class/net, and leaves the choice to the overload that takes a list. That overload touches
 * no system state, so it can be run on made-up interfaces.
 */
#include "LocalAddresses.h"

#include "corlibw/StringConv.h"

#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// A type file that is missing or holds no number gives 0, which the filter for type 1 drops.
int InterfaceType(const std::string& name) {
    std::ifstream in("/sys/class/net/" + name + "/type");
    int type = 0;
    return (in >> type) ? type : 0;
}

bool IsWireless(const std::string& name) {
    // Taking an error_code makes exists answer false on a failure instead of throwing.
    std::error_code error;
    const std::filesystem::path base = "/sys/class/net/" + name;
    return std::filesystem::exists(base / "wireless", error) || std::filesystem::exists(base / "phy80211", error);
}

}  // namespace

std::vector<std::wstring> GetLocalAddresses(const std::vector<LocalInterfaceAddress>& interfaces) {
    std::vector<std::wstring> addresses;
    for (const LocalInterfaceAddress& entry : interfaces)
        if (entry.type == 1 && !entry.loopback && !entry.wireless) addresses.push_back(Utf8ToWide(entry.address));
    return addresses;
}

std::vector<std::wstring> GetLocalAddresses() {
    std::vector<LocalInterfaceAddress> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test has to precede the
        // family test. An interface with several IPv4 addresses has an entry for each.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        // Name and address are copied into strings here, so they outlive the freeing of the list.
        interfaces.push_back({entry->ifa_name, text, InterfaceType(entry->ifa_name),
                              (entry->ifa_flags & IFF_LOOPBACK) != 0, IsWireless(entry->ifa_name)});
    }
    ::freeifaddrs(list);
    return GetLocalAddresses(interfaces);
}
