#pragma once
#include "mmc/IConsole2.h"

// The snap-in's part of one view.
class IComponent : public IUnknown {
public:
    virtual HRESULT Initialize(IConsole2* console) = 0;
    virtual HRESULT Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) = 0;
    virtual HRESULT Destroy(MMC_COOKIE cookie) = 0;
    // The data object of a cookie (MMC_MULTI_SELECT_COOKIE: the current
    // multi-selection); the caller releases it.
    virtual HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** dataObject) = 0;
    // The result pane of a scope item: a URL or control name in viewType
    // (empty for the list) and view options.
    virtual HRESULT GetResultViewType(MMC_COOKIE cookie, std::wstring& viewType, long* pViewOptions) = 0;
    // The text of a column (item->nCol) and the image of a result item.
    virtual HRESULT GetDisplayInfo(RESULTDATAITEM* item) = 0;
    // S_OK when both objects stand for the same item.
    virtual HRESULT CompareObjects(IDataObject* a, IDataObject* b) = 0;
};
