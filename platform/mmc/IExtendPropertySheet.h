#pragma once
#include "mmc/IDataObject.h"

// Where a snap-in adds property pages; the console's own sheets are Qt
// dialogs, so hosts hand none (null) and snap-ins open their own windows.
class IPropertySheetCallback;

// The snap-in side of the Properties verb: asked first whether the item
// has pages, then to make them.
class IExtendPropertySheet : public IUnknown {
public:
    virtual HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IDataObject* dataObject) = 0;
    virtual HRESULT QueryPagesFor(IDataObject* dataObject) = 0;
};
