#pragma once
// The IPv4 addresses of the machine's Ethernet interfaces as texts, in the
// system's order: interfaces whose /sys/class/net/<name>/type is 1,
// loopback and wireless interfaces (which report type 1 as well, with a
// "wireless" or "phy80211" entry beside it) left out.

#include <string>
#include <vector>

struct LocalInterfaceAddress {
    std::string name;
    std::string address;  // dotted IPv4 text
    int type = 0;         // ARPHRD type of the interface (1 Ethernet)
    bool loopback = false;
    bool wireless = false;
};

std::vector<std::wstring> GetLocalAddresses(const std::vector<LocalInterfaceAddress>& interfaces);
// The machine's interfaces (getifaddrs).
std::vector<std::wstring> GetLocalAddresses();
