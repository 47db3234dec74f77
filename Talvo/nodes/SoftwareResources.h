#pragma once
// What the software repository and its package nodes share: the dialogs the
// dialog library lends them, their menus, the built-in image tables of the
// product icon kinds and the table of packages whose product settings may
// come from older packages.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CServerConnection;
class IImageList;

// The image list indexes of a package icon's variants (0 to 4), per size.
struct SoftwareImageIndexes {
    std::map<int32_t, int32_t> small;
    std::map<int32_t, int32_t> large;
};

// The dialogs of the repository and its packages. The dialog library sets
// them; a command whose dialog is not set says so and changes nothing.
struct SoftwareDialogs {
    // The package file to add (filter and title texts); none when cancelled.
    std::function<std::optional<std::wstring>(const std::wstring& filter, const std::wstring& title)> choosePackageFile;
    // What to do with the product settings of an updated package: 1 copy the
    // older package's settings, 2 remove the package's settings, 0 nothing.
    std::function<int()> migration;
    // The wait dialog around the update of one package (its software id) or
    // of all packages; it returns once the server call has ended.
    std::function<void(CServerConnection& connection, bool onePackage, uint32_t softwareId)> updateWait;
    // The variants of the icon file in the image lists (either may be null);
    // false when the file gave no icon at either size.
    std::function<bool(const std::wstring& iconFile, IImageList* smallList, IImageList* largeList,
                       SoftwareImageIndexes& indexes)>
        loadIcons;
};
void SetSoftwareDialogs(SoftwareDialogs dialogs);
SoftwareDialogs& GetSoftwareDialogs();

// Command ids of the repository's menu (172) and of a package's menu (196).
constexpr long kAddSoftwarePackageCommand = 174;
constexpr long kUpdateSoftwareCommand = 32856;
constexpr long kRepositoryConnectCommand = 32895;
constexpr long kUpdatePackageCommand = 32772;
constexpr long kProductUpdateCommand = 32893;

// Registers menus 172 and 196 once.
void RegisterSoftwareResources();

// The built-in images of the product icon kinds 9 and 10 for the five
// variants; any other kind has none.
SoftwareImageIndexes BuiltInSoftwareImages(int32_t iconKind);

// A package whose settings may come from one of two older packages. The
// older ids travel as one word, the first in the low 16 bits and the second
// in the high 16 bits, which is what the server takes as the source of a
// settings copy.
struct SoftwareMigrationRow {
    uint32_t newId;
    uint32_t olderIds;
    uint32_t FirstOlder() const { return olderIds & 0xFFFF; }
    uint32_t SecondOlder() const { return olderIds >> 16; }
};
const std::vector<SoftwareMigrationRow>& SoftwareMigrationTable();
// The row of a new package, or null.
const SoftwareMigrationRow* FindMigrationRow(uint32_t newId);
