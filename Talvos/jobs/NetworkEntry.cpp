#include "jobs/NetworkEntry.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_nextEntryId{0};

}  // namespace

NetworkEntry::NetworkEntry(const NetResourceRecord* resource) : m_resource(resource) {
    const uint32_t taken = g_nextEntryId.fetch_add(1);
    m_id = resource ? taken : 0;
}

uint32_t NetworkEntry::GetDisplayType() const { return m_resource.HasData() ? m_resource.GetDisplayType() : 0; }

bool NetworkEntry::IsBrowsableContainer() const {
    if (!m_resource.HasData()) return true;
    if ((m_resource.GetUsage() & NetResourceRecord::kUsageContainer) == 0) return false;
    const uint32_t display = m_resource.GetDisplayType();
    return display == NetResourceRecord::kDisplayNetwork || display == NetResourceRecord::kDisplayDomain;
}
