#pragma once
// The two fixed catalogues of the permission names the server knows, with
// their texts from the console's catalogue: the user-wide permissions and
// the node permissions.

#include <string>
#include <vector>

struct PermissionCatalogueEntry {
    std::wstring condition;  // empty, or "!" and another permission's name
    std::wstring linked;     // empty, or another permission's name
    std::wstring description;
    std::wstring name;
    std::wstring text;
};
using PermissionCatalogue = std::vector<PermissionCatalogueEntry>;

void GetUserPermissionCatalogue(PermissionCatalogue& list);
void GetNodePermissionCatalogue(PermissionCatalogue& list);
// The names joined by "," (empty for an empty catalogue).
std::wstring JoinPermissionNames(const PermissionCatalogue& catalogue);
// The whole catalogue's names when a piece of the text (split at ",") is
// exactly "All"; else the text unchanged.
std::wstring ExpandAllPermission(const PermissionCatalogue& catalogue, const std::wstring& permissions);
