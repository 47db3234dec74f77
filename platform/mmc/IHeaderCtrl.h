/*
 * Declares the interface through which a snap-in adds, removes, titles and sizes the columns of
 * one result list, each addressed by its number nCol.
 */
#pragma once
#include "mmc/IUnknown.h"

// The columns of a result list.
class IHeaderCtrl : public IUnknown {
public:
    virtual HRESULT InsertColumn(int nCol, const wchar_t* title, int nFormat, int nWidth) = 0;
    virtual HRESULT DeleteColumn(int nCol) = 0;
    virtual HRESULT SetColumnText(int nCol, const wchar_t* title) = 0;
    virtual HRESULT GetColumnText(int nCol, std::wstring& title) = 0;
    virtual HRESULT SetColumnWidth(int nCol, int nWidth) = 0;
    virtual HRESULT GetColumnWidth(int nCol, int* pWidth) = 0;
};
