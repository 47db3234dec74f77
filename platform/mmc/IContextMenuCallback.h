#pragma once
#include "mmc/IUnknown.h"

// What the snap-in adds its menu entries through (copied at once).
class IContextMenuCallback : public IUnknown {
public:
    virtual HRESULT AddItem(CONTEXTMENUITEM* item) = 0;
};
