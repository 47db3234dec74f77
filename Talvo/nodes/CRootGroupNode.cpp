#include "CRootGroupNode.h"

#include "CManagementCenter.h"
#include "mmc/IConsoleVerb.h"

#include "DataTypes/ConsoleNodeRecord.h"

CRootGroupNode::CRootGroupNode(CManagementCenter* snapIn, const std::wstring& name)
    : console::CGroupNode(snapIn, 0, name, NodeKindGroup) {}

bool CRootGroupNode::OnNodeInserted(const CAsyncChangeRecord& change) {
    if (m_removed) return false;
    ++m_inserted;
    return console::CGroupNode::OnNodeInserted(change);
}

HRESULT CRootGroupNode::OnSelect(IConsole2* console, bool selecting, bool scope) {
    // The group's verbs; the root is neither cut nor deleted.
    return console::CGroupNode::OnSelect(console, selecting, scope);
}

HRESULT CRootGroupNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CRootGroupNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    // No page: the group's information window opens (or comes forward).
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CGroupInformationManager* windows = root ? root->GetGroupInformationManager() : nullptr;
    if (windows) windows->Show(GetNodeId());
    return S_FALSE;
}
