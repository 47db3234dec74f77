/*
 * Gathers icons under numeric ids, from resources, files or existing handles, and then passes the
 * whole table to an image list. An entry is a pair (large, small); the same handle in both places
 * marks an icon with a single form, and SetIntoImageList then makes one call for it instead of
 * two.
 */
#include "CIconManager.h"

#include "CConsoleResources.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "corlibw/CKvLogger.h"
#include "mmc/IImageList.h"

#include <QImageReader>

namespace {

void ShowIconBox(const wchar_t* text) { ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ROOT_NAME), MB_OK); }

CIconHandle LoadIconFile(const std::wstring& path, int size) {
    QImageReader reader(QString::fromStdWString(path));
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    if (image.size() != QSize(size, size)) image = image.scaled(size, size);
    return std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace

CIconManager::~CIconManager() { DestroyIcons(); }

// The map is sorted by id, so its last key is the greatest: ids 3 and 7 give 8, and a table with
// only -5 gives 1.
int32_t CIconManager::NextId() const {
    if (m_icons.empty() || m_icons.rbegin()->first < 1) return 1;
    return m_icons.rbegin()->first + 1;
}

bool CIconManager::LoadIcons(const IconTableEntry* table) {
    // A null table enters nothing and counts as success.
    for (const IconTableEntry* entry = table; entry && entry->id != -1; ++entry) {
        const MmcBitmap* resource = CConsoleResources::Instance().FindIcon(entry->resourceId);
        CIconHandle icon = resource ? IconFromBitmap(*resource) : nullptr;
        if (!icon) {
            KVLOG(KvLogError, L"The icon resource " << entry->resourceId << L" is missing");
            ShowIconBox(L"An Icon couldn't be loaded. Please reinstall the application.");
            return false;
        }
        if (m_icons.count(entry->id)) {
            KVLOG(KvLogError, L"The icon id " << entry->id << L" is in the icon table twice");
            ShowIconBox(L"Encountered doubled ID while loading icons.");
            return false;
        }
        m_icons[entry->id] = {icon, icon};
    }
    return true;
}

bool CIconManager::AddIconFile(const std::wstring& path, int32_t& id) {
    CIconHandle large = LoadIconFile(path, 32);
    // The small size is not tried when the large one failed, and nothing is entered unless both
    // are there.
    CIconHandle small = large ? LoadIconFile(path, 16) : nullptr;
    if (!large || !small) {
        KVLOG(KvLogError, L"The icon file " << path << L" could not be loaded");
        ShowIconBox(L"An Icon File couldn't be loaded. Please reinstall the application.");
        return false;
    }
    id = NextId();
    m_icons[id] = {large, small};
    return true;
}

bool CIconManager::AddIconPair(const CIconHandle& first, const CIconHandle& second, int32_t& id) {
    id = NextId();
    // The pair is stored large first, so the arguments change places. The copies are separate
    // handles even if the caller passes one icon twice.
    m_icons[id] = {CopyIcon(second), CopyIcon(first)};
    return true;
}

bool CIconManager::SetIntoImageList(IImageList* images) const {
    if (!images) return false;
    bool ok = true;
    for (const auto& [id, pair] : m_icons) {
        const auto& [large, small] = pair;
        if (large != small) {
            // The large icon goes first, because the small one that follows replaces only the
            // small image. The result of this call does not count.
            if (large) images->ImageListSetIcon(BitmapFromIcon(*large), id);
            // The former ok stands last so that the call is still made after an earlier entry
            // failed. A missing small icon makes the result false.
            ok = small && images->ImageListSetIcon(BitmapFromIcon(*small), id | kSmallImageOnly) == S_OK && ok;
        } else {
            ok = large && images->ImageListSetIcon(BitmapFromIcon(*large), id) == S_OK && ok;
        }
    }
    return ok;
}

void CIconManager::DestroyIcons() { m_icons.clear(); }
