#pragma once
#include "mmc/IContextMenuCallback.h"
#include "mmc/IDataObject.h"

// The snap-in side of context menus: entries for a data object, and the
// command of an entry.
class IExtendContextMenu : public IUnknown {
public:
    virtual HRESULT AddMenuItems(IDataObject* dataObject, IContextMenuCallback* callback, long* pInsertionAllowed) = 0;
    virtual HRESULT Command(long lCommandID, IDataObject* dataObject) = 0;
};
