#pragma once
#include "mmc/IDataObject.h"

class IControlbar;

// The snap-in side of toolbars.
class IExtendControlbar : public IUnknown {
public:
    virtual HRESULT SetControlbar(IControlbar* controlbar) = 0;
    // MMCN_SELECT (arg: LOWORD scope, HIWORD selecting; param: IDataObject*)
    // and MMCN_BTN_CLICK (arg: IDataObject*, param: command id).
    virtual HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) = 0;
};
