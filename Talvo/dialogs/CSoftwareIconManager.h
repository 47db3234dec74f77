#pragma once
// The five image variants of a package's icon file for the console's image
// lists: 0 the icon, 1 brightened by 50, 2 with overlay 470, 3 with overlay
// 469, 4 with 469 and then 470 (2 to 4 only when both overlays load). The
// file is read at 16 and at 32 pixels; a size the file does not hold gives
// no icons of that size. Each variant gets one image index, under which its
// small icon goes into the small list and its large icon into the large
// list; the icons themselves are freed once the lists hold them.

#include "CIconHandle.h"
#include "SoftwareResources.h"

#include <cstdint>
#include <map>
#include <string>

class IImageList;

class CSoftwareIconManager {
public:
    static constexpr int kBrightenAmount = 50;
    static constexpr int kFirstOverlay = 470;
    static constexpr int kSecondOverlay = 469;
    // The first image index the package icons take.
    static constexpr int32_t kFirstImageIndex = 2000;

    CSoftwareIconManager() = default;
    CSoftwareIconManager(const std::wstring& iconFile, IImageList* smallList, IImageList* largeList);
    ~CSoftwareIconManager();
    CSoftwareIconManager(const CSoftwareIconManager&) = delete;
    CSoftwareIconManager& operator=(const CSoftwareIconManager&) = delete;

    const std::map<int32_t, CIconHandle>& SmallIcons() const { return m_smallIcons; }
    const std::map<int32_t, CIconHandle>& LargeIcons() const { return m_largeIcons; }
    const std::map<int32_t, int32_t>& SmallIndexes() const { return m_smallIndexes; }
    const std::map<int32_t, int32_t>& LargeIndexes() const { return m_largeIndexes; }
    SoftwareImageIndexes Indexes() const { return {m_smallIndexes, m_largeIndexes}; }

    // The icon of the file at exactly that size, or none.
    static CIconHandle LoadIconAt(const std::wstring& iconFile, int size);
    // The variants of one icon at its size.
    static std::map<int32_t, CIconHandle> MakeVariants(const CIconHandle& icon, int size);
    // Lends the package nodes the loading of their icons.
    static void Install();

private:
    void FreeIcons();

    std::map<int32_t, CIconHandle> m_smallIcons;
    std::map<int32_t, CIconHandle> m_largeIcons;
    std::map<int32_t, int32_t> m_smallIndexes;
    std::map<int32_t, int32_t> m_largeIndexes;
};
