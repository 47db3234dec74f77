#include "CComputerNode.h"

#include "CGroupNode.h"

namespace console {

CComputerNode::CComputerNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name,
                             const std::wstring& hostName, bool pullKind, bool virtualGroupMember)
    : CComputerGroupBase(snapIn, nodeId, 3, virtualGroupMember), m_pullKind(pullKind) {
    m_viewer.SetHostName(hostName);
    SetUpItem(name, 0);
}

HRESULT CComputerNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) {
    switch (commandId) {
    case kResetErrorsCommand: ResetErrorStates(); break;
    case kReportCommand: CreateReportForNode(); break;
    case kPermissionsCommand: EditNodePermissions(); break;
    case kTriggerPullCommand: TriggerPull(); break;
    case kAutoInstallCommand: EditAutomaticProductInstallation(); break;
    default: return CComputerGroupBase::ProcessCommand(commandId, handled, type);
    }
    handled = true;
    return S_OK;
}

bool CComputerNode::OnNodeRemoved(const CAsyncChangeRecord&) {
    if (m_removed || m_scopeData.ID == 0) return false;
    RemoveNodeFromGroup(*this);
    return true;
}

}  // namespace console
