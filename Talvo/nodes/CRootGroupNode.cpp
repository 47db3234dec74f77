#include "CRootGroupNode.h"

#include "CManagementCenter.h"

CRootGroupNode::CRootGroupNode(CManagementCenter* snapIn, const std::wstring& name)
    : CHelperNode(snapIn), CIDNode(0, false) {
    m_displayName = name;
    m_scopeData.nImage = 1;
    m_scopeData.nOpenImage = 1;
    m_resultData.nImage = 1;
}

bool CRootGroupNode::OnNodeInserted(const CAsyncChangeRecord&) {
    if (m_removed) return false;
    ++m_inserted;
    SetHasChildren(m_snapIn->NameSpace(), true);
    UpdateAllViews(m_snapIn->Console(), 2, 0);
    return true;
}

bool CRootGroupNode::OnNodeChanged(const CAsyncChangeRecord&) {
    if (m_removed) return false;
    UpdateAllViews(m_snapIn->Console(), 2, 0);
    return true;
}

bool CRootGroupNode::SetNodeName(const std::wstring& name) {
    if (m_removed || name.empty()) return false;
    m_displayName = name;
    UpdateAllViews(m_snapIn->Console(), 0, 0);
    return true;
}
