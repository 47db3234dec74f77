#pragma once
#include "mmc/IComponent.h"
#include "mmc/IConsoleNameSpace2.h"

// The snap-in object: the scope tree's side.
class IComponentData : public IUnknown {
public:
    // The host's name space and the console of its first view.
    virtual HRESULT Initialize(IConsoleNameSpace2* nameSpace, IConsole2* console) = 0;
    virtual HRESULT CreateComponent(IComponent** component) = 0;
    virtual HRESULT Notify(IDataObject* dataObject, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** dataObject) = 0;
    // The display name of a scope item (item->displayname points into the
    // snap-in's storage, valid until the next call).
    virtual HRESULT GetDisplayInfo(SCOPEDATAITEM* item) = 0;
    virtual HRESULT CompareObjects(IDataObject* a, IDataObject* b) = 0;
};
