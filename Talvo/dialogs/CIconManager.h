#pragma once
// A table of icons by numeric id, each a pair (large, small), loaded from
// the console's icon resources or from icon files and handed to an image
// list of the console. The manager owns every icon of its table.

#include "CIconHandle.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class IImageList;

struct IconTableEntry {
    int32_t id;          // -1 ends the table
    int32_t resourceId;  // the icon resource
};

class CIconManager {
public:
    CIconManager() = default;
    virtual ~CIconManager();
    CIconManager(const CIconManager&) = delete;
    CIconManager& operator=(const CIconManager&) = delete;

    // Enters each icon of the table (up to the entry of id -1) under its id,
    // as large and small icon. A missing resource or an id that is already
    // in the table stops with a message box and false; the icons entered
    // before stay.
    bool LoadIcons(const IconTableEntry* table);
    // Loads the file at 32x32 and 16x16 under a new id (the greatest id + 1,
    // 1 for a table without positive id); a file that does not load gives a
    // message box and false.
    bool AddIconFile(const std::wstring& path, int32_t& id);
    // Copies of both icons under a new id: the second as large icon, the
    // first as small icon.
    bool AddIconPair(const CIconHandle& first, const CIconHandle& second, int32_t& id);
    // Every entry in ascending id order; true when every small (or only)
    // icon was taken.
    bool SetIntoImageList(IImageList* images) const;
    void DestroyIcons();

    const std::map<int32_t, std::pair<CIconHandle, CIconHandle>>& Icons() const { return m_icons; }

    // The image list's flag for a call that replaces only the small image.
    static constexpr long kSmallImageOnly = 0x40000000;

private:
    int32_t NextId() const;

    std::map<int32_t, std::pair<CIconHandle, CIconHandle>> m_icons;
};
