/*
 * Turns an icon file into sets of image variants and registers them in a small and a large image
 * list under common index numbers. The constructor does the whole job: it loads the 16 and 32
 * pixel images, derives the variants, draws index numbers from a counter shared by all managers,
 * hands over the bitmaps and drops its icons, so that only the index maps remain. Install wraps
 * this in a callback that passes those maps on.
 */
#include "CSoftwareIconManager.h"

#include "CConsoleResources.h"
#include "CIconEditor.h"
#include "CIconManager.h"
#include "corlibw/CKvLogger.h"
#include "mmc/IImageList.h"

#include <QImageReader>

#include <atomic>
#include <set>

namespace {

// Counts on for the life of the process, so two icon files never share an index. A first file with
// all five variants takes 2000 to 2004, the next starts at 2005.
std::atomic<int32_t> g_nextImageIndex{CSoftwareIconManager::kFirstImageIndex};

CIconHandle OverlayAt(int resourceId, int size) {
    const MmcBitmap* resource = CConsoleResources::Instance().FindIcon(resourceId);
    CIconHandle icon = resource ? IconFromBitmap(*resource) : nullptr;
    if (!icon || icon->isNull()) return nullptr;
    if (icon->size() != QSize(size, size)) *icon = icon->scaled(size, size);
    return icon;
}

}  // namespace

// Images of other sizes are skipped, not scaled. The search ends at the first image that cannot be
// read, even if others follow.
CIconHandle CSoftwareIconManager::LoadIconAt(const std::wstring& iconFile, int size) {
    QImageReader reader(QString::fromStdWString(iconFile));
    // A format may report 0 images although one can be read, so at least one read is tried.
    const int count = std::max(1, reader.imageCount());
    for (int index = 0; index < count; ++index) {
        if (index > 0 && !reader.jumpToImage(index)) break;
        const QImage image = reader.read();
        if (image.isNull()) break;
        if (image.size() == QSize(size, size))
            return std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32));
    }
    return nullptr;
}

std::map<int32_t, CIconHandle> CSoftwareIconManager::MakeVariants(const CIconHandle& icon, int size) {
    std::map<int32_t, CIconHandle> variants;
    if (!icon) return variants;
    variants[0] = CopyIcon(icon);
    // Each variant starts from a new editor on the plain icon, so the changes of one do not carry
    // over into the next.
    CIconEditor brightened(nullptr, icon);
    brightened.Brighten(kBrightenAmount);
    variants[1] = brightened.CreateIcon();
    const CIconHandle first = OverlayAt(kFirstOverlay, size);
    const CIconHandle second = OverlayAt(kSecondOverlay, size);
    // Without both overlays the result holds just variants 0 and 1.
    if (!first || !second) return variants;
    CIconEditor withFirst(nullptr, icon);
    withFirst.Overlay(first);
    variants[2] = withFirst.CreateIcon();
    CIconEditor withSecond(nullptr, icon);
    withSecond.Overlay(second);
    variants[3] = withSecond.CreateIcon();
    CIconEditor withBoth(nullptr, icon);
    withBoth.Overlay(second);
    withBoth.Overlay(first);
    variants[4] = withBoth.CreateIcon();
    return variants;
}

CSoftwareIconManager::CSoftwareIconManager(const std::wstring& iconFile, IImageList* smallList, IImageList* largeList) {
    if (CIconHandle small = LoadIconAt(iconFile, 16)) m_smallIcons = MakeVariants(small, 16);
    if (CIconHandle large = LoadIconAt(iconFile, 32)) m_largeIcons = MakeVariants(large, 32);
    // The union of both sizes, so a variant present in one size only still gets an index.
    std::set<int32_t> variants;
    for (const auto& [variant, icon] : m_smallIcons) variants.insert(variant);
    for (const auto& [variant, icon] : m_largeIcons) variants.insert(variant);
    for (int32_t variant : variants) {
        // Drawn before the icons are tested, so a variant whose icon is null in both maps still
        // uses up a number.
        const int32_t index = g_nextImageIndex++;
        if (const auto small = m_smallIcons.find(variant); small != m_smallIcons.end() && small->second) {
            // The map keeps the plain index; kSmallImageOnly is added only for the call to the
            // list. The index is recorded even when no list was given.
            m_smallIndexes[variant] = index;
            if (smallList)
                smallList->ImageListSetIcon(BitmapFromIcon(*small->second), index | CIconManager::kSmallImageOnly);
        }
        if (const auto large = m_largeIcons.find(variant); large != m_largeIcons.end() && large->second) {
            m_largeIndexes[variant] = index;
            if (largeList) largeList->ImageListSetIcon(BitmapFromIcon(*large->second), index);
        }
    }
    if (variants.empty()) KVLOG(KvLogWarning, L"The icon file " << iconFile << L" holds no 16 or 32 pixel icon");
    FreeIcons();
}

CSoftwareIconManager::~CSoftwareIconManager() { FreeIcons(); }

void CSoftwareIconManager::FreeIcons() {
    m_smallIcons.clear();
    m_largeIcons.clear();
}

void CSoftwareIconManager::Install() {
    GetSoftwareDialogs().loadIcons = [](const std::wstring& iconFile, IImageList* smallList, IImageList* largeList,
                                        SoftwareImageIndexes& indexes) {
        const CSoftwareIconManager manager(iconFile, smallList, largeList);
        // Without an index the caller's indexes stay untouched and false reports the failure.
        if (manager.SmallIndexes().empty() && manager.LargeIndexes().empty()) return false;
        indexes = manager.Indexes();
        return true;
    };
}
