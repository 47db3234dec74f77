#pragma once
#include "mmc/IUnknown.h"

// The items of a view's result list. Items are found by their handle
// (itemID, given by InsertItem) or by lParam (the snap-in's cookie).
class IResultData : public IUnknown {
public:
    virtual HRESULT InsertItem(RESULTDATAITEM* item) = 0;
    virtual HRESULT DeleteItem(HRESULTITEM itemID, int nCol) = 0;
    virtual HRESULT FindItemByLParam(LPARAM lParam, HRESULTITEM* pItemID) = 0;
    virtual HRESULT DeleteAllRsltItems() = 0;
    virtual HRESULT SetItem(RESULTDATAITEM* item) = 0;
    // By itemID (or nIndex with RDI_INDEX): lParam, nState, nImage.
    virtual HRESULT GetItem(RESULTDATAITEM* item) = 0;
    // The next item after nIndex (-1: the first) whose state has all bits
    // of nState (0: any; nState is left as the filter); S_FALSE and nIndex -1
    // when there is none.
    virtual HRESULT GetNextItem(RESULTDATAITEM* item) = 0;
    virtual HRESULT ModifyItemState(int nIndex, HRESULTITEM itemID, uint32_t uAdd, uint32_t uRemove) = 0;
    virtual HRESULT ModifyViewStyle(long add, long remove) = 0;
    virtual HRESULT SetViewMode(long lViewMode) = 0;
    virtual HRESULT GetViewMode(long* lViewMode) = 0;
    virtual HRESULT UpdateItem(HRESULTITEM itemID) = 0;
    virtual HRESULT Sort(int nColumn, uint32_t dwSortOptions, LPARAM lUserParam) = 0;
    virtual HRESULT SetDescBarText(const wchar_t* text) = 0;
    virtual HRESULT SetItemCount(int nItemCount, uint32_t dwOptions) = 0;
};
