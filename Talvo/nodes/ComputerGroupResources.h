#pragma once
// The context menus of groups (152) and computers (161) with their
// status-bar texts, entered into the console's resources on first use.

// The command id of the entry where the node verbs go.
constexpr long kNodeVerbPlaceholderId = 32700;

void RegisterComputerGroupResources();
