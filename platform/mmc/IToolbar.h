#pragma once
#include "mmc/IUnknown.h"

// One toolbar of a view: a bitmap strip of 16x16 images and its buttons.
class IToolbar : public IUnknown {
public:
    virtual HRESULT AddBitmap(int nImages, const MmcBitmap& bitmap, int cxSize, int cySize, uint32_t crMask) = 0;
    virtual HRESULT AddButtons(int nButtons, const MMCBUTTON* buttons) = 0;
    virtual HRESULT InsertButton(int nIndex, const MMCBUTTON* button) = 0;
    virtual HRESULT DeleteButton(int nIndex) = 0;
    virtual HRESULT GetButtonState(int idCommand, MMC_BUTTON_STATE state, int* pState) = 0;
    virtual HRESULT SetButtonState(int idCommand, MMC_BUTTON_STATE state, int bState) = 0;
};
