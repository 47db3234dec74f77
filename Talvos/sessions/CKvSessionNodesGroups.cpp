// The console session's work on virtual groups and on the IP filters of
// groups. Both change where computers appear (IP filters decide the group of
// a newly registering agent), so changes need the rights to create groups
// and insert computers on the group concerned; reading needs no right.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"

#include "nodes/CGroupIpFilters.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/PermissionNames.h"
#include "nodes/VirtualGroupFilterInfo.h"

#include "corlibw/Exception.h"

namespace {

constexpr uint32_t kNodeNotFound = 7080;

CVirtualGroupsHandler& VirtualGroupsOf(CKvSessionManager& manager) {
    CVirtualGroupsHandler* handler = manager.GetVirtualGroupsHandler();
    if (!handler) throw Exception(L"The virtual groups are not loaded.", -1);
    return *handler;
}

CGroupIpFilters& IpFiltersOf(CKvSessionManager& manager) {
    CGroupIpFilters* filters = manager.GetGroupIpFilters();
    if (!filters) throw Exception(L"The IP filters are not loaded.", -1);
    return *filters;
}

}  // namespace

void CKvSession::CheckVirtualGroupPermission(uint32_t virtualGroupId, const std::wstring& right) {
    std::vector<uint32_t> members{virtualGroupId};
    VirtualGroupsOf(m_manager).ResolveNodeIds(members);
    if (members.empty())
        CheckNodePermission(CNodeContainer::kRootId, right);
    else
        CheckNodesPermission(members, right);
}

void CKvSession::AddVirtualGroup(uint32_t baseNodeId, const VirtualGroupFilterInfo& info) {
    CVirtualGroupsHandler& handler = VirtualGroupsOf(m_manager);
    std::wstring name;
    if (!GetNodeContainer().GetNodeName(baseNodeId, name)) ThrowServerMessage(-1, kNodeNotFound);
    CheckNodePermission(baseNodeId, gCreateGroups);
    CheckNodePermission(baseNodeId, gInsertComputers);
    handler.AddVirtualGroup(info, baseNodeId);
}

void CKvSession::ModifyVirtualGroup(uint32_t id, const VirtualGroupFilterInfo& info) {
    CVirtualGroupsHandler& handler = VirtualGroupsOf(m_manager);
    // An unknown id is refused by the handler (7670).
    if (handler.IsVirtualGroup(id)) {
        CheckVirtualGroupPermission(id, gCreateGroups);
        CheckVirtualGroupPermission(id, gInsertComputers);
    }
    handler.ModifyVirtualGroup(info, id);
}

void CKvSession::GetVirtualGroup(uint32_t id, VirtualGroupFilterInfo& info) {
    VirtualGroupsOf(m_manager).GetVirtualGroupFilter(id, info);
}

std::wstring CKvSession::GetGroupIPFilterString(uint32_t groupId) {
    return IpFiltersOf(m_manager).GetFilterString(groupId);
}

void CKvSession::SetGroupIPFilterString(uint32_t groupId, const std::wstring& filter) {
    CGroupIpFilters& filters = IpFiltersOf(m_manager);
    // Filters place agents into groups: a computer or an unknown id cannot
    // take one.
    CNodeContainer& container = GetNodeContainer();
    std::wstring name;
    if (!container.GetNodeName(groupId, name) || container.IsComputer(groupId)) ThrowServerMessage(-1, kNodeNotFound);
    CheckNodePermission(groupId, gCreateGroups);
    CheckNodePermission(groupId, gInsertComputers);
    filters.SetFilterString(groupId, filter);
}
