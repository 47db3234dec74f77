#include "CRootGroupNode.h"

#include "CManagementCenter.h"
#include "mmc/IConsoleVerb.h"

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

HRESULT CRootGroupNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_PROPERTIES, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CRootGroupNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CRootGroupNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    // No page: the group's information window opens (or comes forward).
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CGroupInformationManager* windows = root ? root->GetGroupInformationManager() : nullptr;
    if (windows) windows->Show(GetNodeId());
    return S_FALSE;
}
