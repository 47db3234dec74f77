#include "CResultComputerInfoNode.h"

CResultComputerInfoNode::CResultComputerInfoNode(CManagementCenter* snapIn, const std::wstring& text,
                                                 CComputerInfoResultViewer* viewer, bool computer)
    : CHelperNode(snapIn, computer ? 1 : 3), m_viewer(viewer) {
    m_displayName = text;
    m_resultData.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    m_stateIcon.SetImages(m_scopeData, m_resultData);
    if (m_viewer) m_viewer->SetItemText(text);
}

std::wstring CResultComputerInfoNode::GetResultPaneColInfo(int column) {
    if (!m_viewer) return CHelperNode::GetResultPaneColInfo(column);
    return m_viewer->GetColumnText(column);
}

void CResultComputerInfoNode::SetState(IConsole2* console, const CNodeIconHelper& state) {
    m_stateIcon.CopyStateFrom(state);
    m_stateIcon.SetImages(m_scopeData, m_resultData);
    UpdateAllViewsOfResult(console);
}
