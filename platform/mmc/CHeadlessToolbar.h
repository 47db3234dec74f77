#pragma once
// A toolbar of a headless view: its images and buttons with their states.

#include "mmc/IToolbar.h"

#include <string>
#include <vector>

class CHeadlessToolbar : public IToolbar {
public:
    struct Button {
        int32_t image = 0;
        int32_t command = 0;
        uint8_t state = 0;
        uint8_t type = 0;
        std::wstring text;
        std::wstring tooltip;
    };

    HRESULT AddBitmap(int nImages, const MmcBitmap& bitmap, int cxSize, int cySize, uint32_t crMask) override;
    HRESULT AddButtons(int nButtons, const MMCBUTTON* buttons) override;
    HRESULT InsertButton(int nIndex, const MMCBUTTON* button) override;
    HRESULT DeleteButton(int nIndex) override;
    HRESULT GetButtonState(int idCommand, MMC_BUTTON_STATE state, int* pState) override;
    HRESULT SetButtonState(int idCommand, MMC_BUTTON_STATE state, int bState) override;

    const std::vector<Button>& Buttons() const { return m_buttons; }
    int ImageCount() const { return m_images; }
    // Whether the button of the command is there and has the state bit.
    bool HasState(int command, MMC_BUTTON_STATE state) const;

private:
    Button* Find(int command);

    std::vector<Button> m_buttons;
    int m_images = 0;
};
