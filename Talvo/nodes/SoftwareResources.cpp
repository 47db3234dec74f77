/*
 * Keeps one process-wide set of dialog callbacks, enters the two software menus with their command
 * texts into the console's resources, and answers lookups in two fixed tables. The callbacks are
 * replaced as a whole and readers get the live object, so a later set changes what an earlier
 * reference sees. Image indexes are copied out per call, while migration rows are handed out by
 * pointer into a table built on first use.
 */
#include "SoftwareResources.h"

#include "CConsoleResources.h"

#include <utility>

namespace {

SoftwareDialogs& Dialogs() {
    static SoftwareDialogs dialogs;
    return dialogs;
}

// The first id must stay below 65536, or its upper bits would mix into the second. Pack(500, 700)
// gives 500 + 700 * 65536 = 45875700.
constexpr uint32_t Pack(uint32_t first, uint32_t second) { return first | (second << 16); }

}  // namespace

void SetSoftwareDialogs(SoftwareDialogs dialogs) { Dialogs() = std::move(dialogs); }

SoftwareDialogs& GetSoftwareDialogs() { return Dialogs(); }

void RegisterSoftwareResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        MenuResource repository;
        repository.topLevel.push_back(
            MenuResourceEntry::Popup(0, L"Top",
                                     {MenuResourceEntry::Item(kAddSoftwarePackageCommand, L"Add software package..."),
                                      MenuResourceEntry::Item(kUpdateSoftwareCommand, L"Update software")}));
        resources.SetMenu(172, std::move(repository));
        MenuResource package;
        package.topLevel.push_back(
            MenuResourceEntry::Popup(0, L"Top",
                                     {MenuResourceEntry::Item(kUpdatePackageCommand, L"Update package"),
                                      MenuResourceEntry::Item(kProductUpdateCommand, L"Update product")}));
        resources.SetMenu(196, std::move(package));
        resources.SetString(static_cast<int>(kAddSoftwarePackageCommand), L"Adds a software package to the server");
        resources.SetString(static_cast<int>(kUpdateSoftwareCommand), L"Updates the repository's packages");
        resources.SetString(static_cast<int>(kUpdatePackageCommand), L"Updates this package from the mirror");
        resources.SetString(static_cast<int>(kProductUpdateCommand), L"Updates this package's product");
        return true;
    }();
    (void)registered;
}

SoftwareImageIndexes BuiltInSoftwareImages(int32_t iconKind) {
    static const int32_t kSmall9[] = {34, 34, 45, 35, 46};
    static const int32_t kLarge9[] = {42, 42, 53, 43, 54};
    static const int32_t kSmall10[] = {36, 22, 47, 37, 48};
    static const int32_t kLarge10[] = {44, 36, 55, 45, 56};
    SoftwareImageIndexes indexes;
    const int32_t* small = iconKind == 9 ? kSmall9 : iconKind == 10 ? kSmall10 : nullptr;
    const int32_t* large = iconKind == 9 ? kLarge9 : iconKind == 10 ? kLarge10 : nullptr;
    // Both pointers are chosen by the same test, so this check covers large too. An unknown kind
    // returns empty maps, not zeros.
    if (!small) return indexes;
    for (int32_t variant = 0; variant < 5; ++variant) {
        indexes.small[variant] = small[variant];
        indexes.large[variant] = large[variant];
    }
    return indexes;
}

const std::vector<SoftwareMigrationRow>& SoftwareMigrationTable() {
    static const std::vector<SoftwareMigrationRow> table = [] {
        std::vector<SoftwareMigrationRow> rows;
        // For n = 3 this adds new id 803 with older ids 503 and 703. The ids 814 to 849 and 852 to
        // 857 get no row.
        for (uint32_t n = 0; n <= 13; ++n) rows.push_back({800 + n, Pack(500 + n, 700 + n)});
        rows.push_back({850, Pack(600, 750)});
        rows.push_back({851, Pack(601, 751)});
        rows.push_back({858, Pack(608, 758)});
        return rows;
    }();
    return table;
}

const SoftwareMigrationRow* FindMigrationRow(uint32_t newId) {
    // The pointer stays valid after the return because the table is static and const once built.
    for (const SoftwareMigrationRow& row : SoftwareMigrationTable())
        if (row.newId == newId) return &row;
    return nullptr;
}
