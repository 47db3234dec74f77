/*
 * Collects menu entries as copies in the order they are added, a null text becoming an empty one.
 */
#include "mmc/CHeadlessMenu.h"

HRESULT CHeadlessMenu::AddItem(CONTEXTMENUITEM* item) {
    if (!item) return E_POINTER;
    Entry entry;
    if (item->strName) entry.name = item->strName;
    if (item->strStatusBarText) entry.statusText = item->strStatusBarText;
    entry.commandId = item->lCommandID;
    entry.insertionPoint = item->lInsertionPointID;
    entry.flags = item->fFlags;
    entry.specialFlags = item->fSpecialFlags;
    m_entries.push_back(std::move(entry));
    return S_OK;
}

// The first entry with the name wins; the pointer holds only until the next AddItem.
const CHeadlessMenu::Entry* CHeadlessMenu::Find(const std::wstring& name) const {
    for (const Entry& entry : m_entries)
        if (entry.name == name) return &entry;
    return nullptr;
}
