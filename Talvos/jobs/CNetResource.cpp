#include "jobs/CNetResource.h"

namespace {

// "\\PC1" -> "PC1"; a name that does not begin with two backslashes is kept.
std::wstring StripUncPrefix(const std::wstring& name) {
    if (name.size() < 2 || name[0] != L'\\' || name[1] != L'\\') return name;
    return name.substr(name.rfind(L'\\') + 1);
}

}  // namespace

CNetResource::CNetResource(const NetResourceRecord* resource) {
    if (!resource) return;
    m_hasData = true;
    m_resource = *resource;
}

std::wstring CNetResource::GetDisplayName() const {
    if (m_resource.remoteName.empty()) return m_resource.comment;
    return StripUncPrefix(m_resource.remoteName);
}

std::wstring CNetResource::GetNetName() const { return StripUncPrefix(m_resource.remoteName); }

CIpAddress CNetResource::GetAddress() const {
    if (m_resource.remoteName.empty()) return CIpAddress();
    return CIpAddress::Resolve(m_resource.remoteName);
}
