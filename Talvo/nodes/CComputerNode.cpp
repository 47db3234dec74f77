#include "CComputerNode.h"

#include "CGroupNode.h"

namespace console {

CComputerNode::CComputerNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name,
                             const std::wstring& hostName, bool pullKind, bool virtualGroupMember)
    : CComputerGroupBase(snapIn, nodeId, 3, virtualGroupMember), m_pullKind(pullKind) {
    m_displayName = name;
    m_viewer.SetItemText(name);
    m_viewer.SetHostName(hostName);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_scopeData.cChildren = 0;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    m_stateIcon.SetImages(m_scopeData, m_resultData);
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
