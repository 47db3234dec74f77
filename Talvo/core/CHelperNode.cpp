#include "CHelperNode.h"

#include "CSnapInDataObject.h"

HRESULT CHelperNode::InsertInto(IConsoleNameSpace2* nameSpace, HSCOPEITEM parent, bool hasChildren) {
    if (!nameSpace) return E_POINTER;
    SCOPEDATAITEM item;
    item.mask = SDI_STR | SDI_PARAM | SDI_IMAGE | SDI_OPENIMAGE | SDI_CHILDREN | SDI_PARENT;
    item.displayname = MMC_CALLBACK;
    item.lParam = reinterpret_cast<LPARAM>(this);
    item.nImage = m_scopeData.nImage;
    item.nOpenImage = m_scopeData.nOpenImage;
    item.cChildren = hasChildren ? 1 : 0;
    item.relativeID = parent;
    const HRESULT hr = nameSpace->InsertItem(&item);
    if (hr == S_OK) {
        m_scopeData = item;
        m_removed = false;
    }
    return hr;
}

HRESULT CHelperNode::RemoveFromTree(IConsoleNameSpace2* nameSpace) {
    if (!nameSpace || m_scopeData.ID == 0) return E_UNEXPECTED;
    const HRESULT hr = nameSpace->DeleteItem(m_scopeData.ID, 1);
    if (hr == S_OK) {
        m_removed = true;
        m_scopeData.ID = 0;
    }
    return hr;
}

HRESULT CHelperNode::UpdateAllViews(IConsole2* console, LPARAM data, LONG_PTR hint) {
    if (!console) return E_POINTER;
    auto* object = new CSnapInDataObject(this, CCT_SCOPE);
    const HRESULT hr = console->UpdateAllViews(object, data, hint);
    object->Release();
    return hr;
}

void CHelperNode::SetHasChildren(IConsoleNameSpace2* nameSpace, bool hasChildren) {
    const int32_t value = hasChildren ? 1 : 0;
    if (!nameSpace || m_scopeData.ID == 0 || m_scopeData.cChildren == value) return;
    m_scopeData.cChildren = value;
    SCOPEDATAITEM item;
    item.mask = SDI_CHILDREN;
    item.ID = m_scopeData.ID;
    item.cChildren = value;
    nameSpace->SetItem(&item);
}
