#pragma once
// A context menu as the snap-in built it through IContextMenuCallback.

#include "mmc/IContextMenuCallback.h"

#include <string>
#include <vector>

class CHeadlessMenu : public IContextMenuCallback {
public:
    struct Entry {
        std::wstring name;
        std::wstring statusText;
        long commandId = 0;
        long insertionPoint = 0;
        long flags = 0;
        long specialFlags = 0;
    };

    HRESULT AddItem(CONTEXTMENUITEM* item) override;

    const std::vector<Entry>& Entries() const { return m_entries; }
    // The entry with that name, else null.
    const Entry* Find(const std::wstring& name) const;

private:
    std::vector<Entry> m_entries;
};
