#include "PermissionCatalogue.h"

#include "ConsoleMessages.h"

namespace {

struct Row {
    const wchar_t* name;
    uint32_t first;
    uint32_t second;
    const wchar_t* linked;
    const wchar_t* condition;
};

const Row kUserRows[] = {
    {L"BROWSE_NETWORK", 7353, 7354, L"", L""},
    {L"SHOW_REPORTS", 7355, 7356, L"MODIFY_REPORTS", L""},
    {L"MODIFY_REPORTS", 7357, 7358, L"", L"!SHOW_REPORTS"},
    {L"MANAGE_USERS", 7359, 7360, L"", L""},
    {L"SHOW_EVENTS", 7361, 7362, L"REMOVE_EVENTS", L""},
    {L"REMOVE_EVENTS", 7363, 7364, L"", L"!SHOW_EVENTS"},
    {L"SHOW_SWREPOS", 7365, 7366, L"", L""},
    {L"CHANGE_PASSWORD", 7367, 7368, L"MANAGE_USERS", L""},
    {L"CONFIGURE_VEK", 7369, 7370, L"", L""},
    {L"CONFIGURE_GUX", 7625, 7626, L"", L""},
    {L"VIRTGROUPS_CREATE", 7677, 7678, L"", L"!VIRTGROUPS_BROWSE"},
    {L"VIRTGROUPS_BROWSE", 7679, 7680, L"VIRTGROUPS_CREATE", L""},
};

const Row kNodeRows[] = {
    {L"BROWSE_NODES", 7372, 7373, L"", L""},       {L"CREATE_GROUPS", 7374, 7375, L"", L""},
    {L"DELETE_GROUPS", 7376, 7377, L"", L""},      {L"INSERT_COMPUTERS", 7378, 7379, L"", L""},
    {L"DELETE_COMPUTERS", 7380, 7381, L"", L""},   {L"DEPLOY_AGENTS", 7382, 7383, L"", L""},
    {L"UNINSTALL_AGENTS", 7384, 7385, L"", L""},   {L"CONFIGURE_AGENTS", 7386, 7387, L"", L""},
    {L"INSTALL_PRODUCTS", 7388, 7389, L"", L""},   {L"UNINSTALL_PRODUCTS", 7390, 7391, L"", L""},
    {L"CONFIGURE_PRODUCTS", 7392, 7393, L"", L""}, {L"EXECUTE_COMMANDS", 7394, 7395, L"", L""},
    {L"SERVERTASKS", 7396, 7397, L"", L""},        {L"REPORTS", 7398, 7399, L"", L""},
    {L"PERMISSIONS", 7400, 7401, L"", L""},        {L"PRODUCTCHANGENOTIFY", 7539, 7540, L"", L""},
};

template <size_t N>
void Append(const Row (&rows)[N], PermissionCatalogue& list) {
    for (const Row& row : rows)
        list.push_back({row.condition, row.linked, FormatText(row.second), row.name, FormatText(row.first)});
}

}  // namespace

void GetUserPermissionCatalogue(PermissionCatalogue& list) { Append(kUserRows, list); }
void GetNodePermissionCatalogue(PermissionCatalogue& list) { Append(kNodeRows, list); }

std::wstring JoinPermissionNames(const PermissionCatalogue& catalogue) {
    std::wstring joined;
    for (const PermissionCatalogueEntry& entry : catalogue) {
        if (!joined.empty()) joined += L",";
        joined += entry.name;
    }
    return joined;
}

std::wstring ExpandAllPermission(const PermissionCatalogue& catalogue, const std::wstring& permissions) {
    size_t start = 0;
    while (start <= permissions.size()) {
        const size_t end = std::min(permissions.find(L',', start), permissions.size());
        if (permissions.compare(start, end - start, L"All") == 0) return JoinPermissionNames(catalogue);
        start = end + 1;
    }
    return permissions;
}
