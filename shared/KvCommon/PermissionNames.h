#pragma once
// The names of the rights that the server checks. A set of rights holding
// gAll grants every right.

inline constexpr const wchar_t* gAll = L"All";
inline constexpr const wchar_t* gBrowseNodes = L"BROWSE_NODES";
inline constexpr const wchar_t* gCreateGroups = L"CREATE_GROUPS";
inline constexpr const wchar_t* gInsertComputers = L"INSERT_COMPUTERS";
inline constexpr const wchar_t* gDeleteGroups = L"DELETE_GROUPS";
inline constexpr const wchar_t* gDeleteComputers = L"DELETE_COMPUTERS";
inline constexpr const wchar_t* gDeployAgents = L"DEPLOY_AGENTS";
inline constexpr const wchar_t* gInstallProducts = L"INSTALL_PRODUCTS";
inline constexpr const wchar_t* gConfigureAgents = L"CONFIGURE_AGENTS";
inline constexpr const wchar_t* gConfigureProducts = L"CONFIGURE_PRODUCTS";
inline constexpr const wchar_t* gExecuteCommands = L"EXECUTE_COMMANDS";
inline constexpr const wchar_t* gUninstallAgents = L"UNINSTALL_AGENTS";
inline constexpr const wchar_t* gUninstallProducts = L"UNINSTALL_PRODUCTS";
inline constexpr const wchar_t* gPermissions = L"PERMISSIONS";
inline constexpr const wchar_t* gServerTasks = L"SERVERTASKS";
// Account-wide: changing other users' accounts.
inline constexpr const wchar_t* gManageUsers = L"MANAGE_USERS";
// Account-wide: working with the update mirrors through the server.
inline constexpr const wchar_t* gConfigureGux = L"CONFIGURE_GUX";

// The rights that are judged on the listed nodes alone, not on the nodes
// below them.
inline constexpr const wchar_t* gNodeLocalPermissions[] = {gBrowseNodes, gCreateGroups, gInsertComputers, gPermissions,
                                                           gDeleteComputers};
