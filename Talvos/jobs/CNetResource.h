#pragma once
// A copy of one NETRESOURCE record that owns its texts. A record made without
// a NETRESOURCE stands for the whole network: it has no data, holds zeros and
// gives no record to the browser.

#include "jobs/INetworkBrowser.h"
#include "service/CIpAddress.h"

#include <string>

class CNetResource {
public:
    CNetResource() = default;
    // Copies the record; null gives the record without data.
    explicit CNetResource(const NetResourceRecord* resource);

    bool HasData() const { return m_hasData; }
    // The copied record; null without data (the top of the network).
    const NetResourceRecord* GetNetResource() const { return m_hasData ? &m_resource : nullptr; }

    // The remote name; "\\PC1" gives "PC1" (the part after the last
    // backslash of a name beginning with two of them); a name without
    // leading backslashes stays whole; an empty remote name gives the comment.
    std::wstring GetDisplayName() const;
    // The same rule on the remote name; empty when the remote name is empty.
    std::wstring GetNetName() const;
    // The remote name resolved to an IPv4 address; no address when the remote
    // name is empty or cannot be resolved.
    CIpAddress GetAddress() const;

    uint32_t GetDisplayType() const { return m_resource.displayType; }
    uint32_t GetUsage() const { return m_resource.usage; }
    const std::wstring& GetRemoteName() const { return m_resource.remoteName; }
    const std::wstring& GetComment() const { return m_resource.comment; }

private:
    bool m_hasData = false;
    NetResourceRecord m_resource;
};
