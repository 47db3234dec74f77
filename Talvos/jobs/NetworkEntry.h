#pragma once
// One browsed resource of the network (a provider, a domain or workgroup, a
// computer) with its id. Ids come from one process-wide counter that starts
// at 0 with the server: every new entry takes the next value, so ids are
// unique across all sessions for the life of the process. An entry made
// without a record (the root of a manager, the whole network) has id 0 and
// still advances the counter.

#include "jobs/CNetResource.h"

#include <cstdint>

class NetworkEntry {
public:
    explicit NetworkEntry(const NetResourceRecord* resource = nullptr);

    NetworkEntry(const NetworkEntry&) = delete;
    NetworkEntry& operator=(const NetworkEntry&) = delete;

    uint32_t GetId() const { return m_id; }
    const CNetResource& GetResource() const { return m_resource; }
    // 0 without data, else the record's display type.
    uint32_t GetDisplayType() const;
    // The root, and containers (usage bit 2) that are a network or a domain;
    // computers and shares never, although Windows marks servers as
    // containers.
    bool IsBrowsableContainer() const;

private:
    uint32_t m_id;
    CNetResource m_resource;
};
