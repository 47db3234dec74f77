#pragma once
// The Windows network as a browser sees it: network providers at the top,
// below them domains and workgroups, below those computers. Each resource is
// described by a record of the NETRESOURCE fields. The server's browser is
// the Samba one (CSambaNetworkBrowser); tests install their own
// (SetNetworkBrowser).

#include <cstdint>
#include <string>
#include <vector>

// The fields of one NETRESOURCE record, by value.
struct NetResourceRecord {
    // RESOURCE_GLOBALNET
    static constexpr uint32_t kScopeGlobalNet = 2;
    // RESOURCETYPE_ANY, RESOURCETYPE_DISK
    static constexpr uint32_t kTypeAny = 0;
    static constexpr uint32_t kTypeDisk = 1;
    // RESOURCEDISPLAYTYPE_DOMAIN, _SERVER, _SHARE, _NETWORK
    static constexpr uint32_t kDisplayDomain = 1;
    static constexpr uint32_t kDisplayServer = 2;
    static constexpr uint32_t kDisplayShare = 3;
    static constexpr uint32_t kDisplayNetwork = 6;
    // RESOURCEUSAGE_CONNECTABLE, RESOURCEUSAGE_CONTAINER
    static constexpr uint32_t kUsageConnectable = 1;
    static constexpr uint32_t kUsageContainer = 2;

    uint32_t scope = 0;
    uint32_t type = 0;
    uint32_t displayType = 0;
    uint32_t usage = 0;
    std::wstring localName;
    std::wstring remoteName;
    std::wstring comment;
    std::wstring provider;
};

class INetworkBrowser {
public:
    virtual ~INetworkBrowser() = default;

    // The children of a resource (null: the top of the network, the
    // providers), in the order the network gives them. False when the
    // enumeration cannot be opened; a failure after some children were read
    // keeps them in the list and answers true. An empty list with true: the
    // resource holds nothing.
    virtual bool EnumerateChildren(const NetResourceRecord* parent, std::vector<NetResourceRecord>& children) = 0;

    enum class Lookup { Found, NotFound, Failed };
    // The resource of that remote name (a workgroup or domain name): Found
    // with the record filled; NotFound when the network does not know it;
    // Failed when the network cannot be asked, with the reason in error.
    virtual Lookup GetResourceInformation(const std::wstring& remoteName, NetResourceRecord& resource,
                                          std::wstring& error) = 0;
};

// The browser the network managers use: the one installed, else the
// server's Samba browser (made on first use).
INetworkBrowser& GetNetworkBrowser();
// Installs a browser (owned by the caller; null goes back to the Samba one).
void SetNetworkBrowser(INetworkBrowser* browser);
