#pragma once
#include "mmc/IUnknown.h"

// The scope tree, shared by every view. InsertItem places the item under
// relativeID (SDI_PARENT, the default), or before/after it (SDI_PREVIOUS,
// SDI_NEXT) and answers its handle in ID.
class IConsoleNameSpace2 : public IUnknown {
public:
    virtual HRESULT InsertItem(SCOPEDATAITEM* item) = 0;
    // The item's children, and the item itself when fDeleteThis.
    virtual HRESULT DeleteItem(HSCOPEITEM item, long fDeleteThis) = 0;
    virtual HRESULT SetItem(SCOPEDATAITEM* item) = 0;
    // By ID: lParam, nState, nImage, nOpenImage, cChildren.
    virtual HRESULT GetItem(SCOPEDATAITEM* item) = 0;
    // First child and its cookie; S_FALSE and 0 when there is none.
    virtual HRESULT GetChildItem(HSCOPEITEM item, HSCOPEITEM* pItemChild, MMC_COOKIE* pCookie) = 0;
    virtual HRESULT GetNextItem(HSCOPEITEM item, HSCOPEITEM* pItemNext, MMC_COOKIE* pCookie) = 0;
    virtual HRESULT GetParentItem(HSCOPEITEM item, HSCOPEITEM* pItemParent, MMC_COOKIE* pCookie) = 0;
    // Expands the item (sends MMCN_EXPAND when it was never expanded).
    virtual HRESULT Expand(HSCOPEITEM item) = 0;
};
