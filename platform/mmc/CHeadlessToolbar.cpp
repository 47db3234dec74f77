/*
 * Models a toolbar as a list of buttons in display order plus a count of images. Records from the
 * snap-in are copied into buttons, which are then changed by index or addressed by command id.
 * Button states are kept as toolbar state bits, and StateBit translates each requested state for
 * both reading and writing.
 */
#include "mmc/CHeadlessToolbar.h"

namespace {

CHeadlessToolbar::Button FromRecord(const MMCBUTTON& record) {
    CHeadlessToolbar::Button button;
    button.image = record.nBitmap;
    button.command = record.idCommand;
    button.state = record.fsState;
    button.type = record.fsType;
    if (record.lpButtonText) button.text = record.lpButtonText;
    if (record.lpTooltipText) button.tooltip = record.lpTooltipText;
    return button;
}

// The toolbar state bit of a button state.
uint8_t StateBit(MMC_BUTTON_STATE state) {
    switch (state) {
    case ENABLED: return TBSTATE_ENABLED;
    case CHECKED: return TBSTATE_CHECKED;
    case HIDDEN: return TBSTATE_HIDDEN;
    case BUTTONPRESSED: return TBSTATE_PRESSED;
    // An unknown state maps to no bit, so reading it gives 0 and setting it changes nothing.
    default: return 0;
    }
}

}  // namespace

HRESULT CHeadlessToolbar::AddBitmap(int nImages, const MmcBitmap& bitmap, int cxSize, int cySize, uint32_t) {
    if (nImages <= 0 || cxSize <= 0 || cySize <= 0) return E_INVALIDARG;
    // The images lie side by side in one strip: 3 images of 16 by 16 need a bitmap at least 48
    // wide and 16 high. Only their number is kept.
    if (bitmap.width < nImages * cxSize || bitmap.height < cySize) return E_INVALIDARG;
    m_images += nImages;
    return S_OK;
}

HRESULT CHeadlessToolbar::AddButtons(int nButtons, const MMCBUTTON* buttons) {
    if (!buttons && nButtons > 0) return E_POINTER;
    for (int i = 0; i < nButtons; ++i) m_buttons.push_back(FromRecord(buttons[i]));
    return S_OK;
}

HRESULT CHeadlessToolbar::InsertButton(int nIndex, const MMCBUTTON* button) {
    if (!button) return E_POINTER;
    // An index equal to the size is allowed and appends: with 3 buttons 0 to 3 are valid here, but
    // only 0 to 2 in DeleteButton.
    if (nIndex < 0 || nIndex > static_cast<int>(m_buttons.size())) return E_INVALIDARG;
    m_buttons.insert(m_buttons.begin() + nIndex, FromRecord(*button));
    return S_OK;
}

HRESULT CHeadlessToolbar::DeleteButton(int nIndex) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_buttons.size())) return E_INVALIDARG;
    m_buttons.erase(m_buttons.begin() + nIndex);
    return S_OK;
}

// Separators are skipped even if their command id matches. The pointer is valid only until buttons
// are added, inserted or deleted.
CHeadlessToolbar::Button* CHeadlessToolbar::Find(int command) {
    for (Button& button : m_buttons)
        if (button.type != TBSTYLE_SEP && button.command == command) return &button;
    return nullptr;
}

HRESULT CHeadlessToolbar::GetButtonState(int idCommand, MMC_BUTTON_STATE state, int* pState) {
    if (!pState) return E_POINTER;
    Button* button = Find(idCommand);
    if (!button) return E_INVALIDARG;
    *pState = (button->state & StateBit(state)) ? 1 : 0;
    return S_OK;
}

HRESULT CHeadlessToolbar::SetButtonState(int idCommand, MMC_BUTTON_STATE state, int bState) {
    Button* button = Find(idCommand);
    if (!button) return E_INVALIDARG;
    // Touches just the one bit, so clearing CHECKED on an enabled, checked button leaves it
    // enabled.
    if (bState)
        button->state |= StateBit(state);
    else
        button->state &= static_cast<uint8_t>(~StateBit(state));
    return S_OK;
}

// False can mean a missing button as well as a clear bit; GetButtonState tells these apart.
bool CHeadlessToolbar::HasState(int command, MMC_BUTTON_STATE state) const {
    for (const Button& button : m_buttons)
        if (button.type != TBSTYLE_SEP && button.command == command) return (button.state & StateBit(state)) != 0;
    return false;
}
