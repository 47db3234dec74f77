#pragma once
#include "mmc/IToolbar.h"

class IExtendControlbar;

// A view's bar of toolbars: the snap-in creates toolbars and attaches the
// ones that fit the selection.
class IControlbar : public IUnknown {
public:
    virtual HRESULT Create(MMC_CONTROL_TYPE type, IExtendControlbar* owner, IToolbar** control) = 0;
    virtual HRESULT Attach(MMC_CONTROL_TYPE type, IToolbar* control) = 0;
    virtual HRESULT Detach(IToolbar* control) = 0;
};
