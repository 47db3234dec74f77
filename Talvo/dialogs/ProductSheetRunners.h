#pragma once
// The sheets of the product verbs of the node menus
// (CNodeContextMenuManager::SetProductSheetRunner and SetCredentialsRunner):
// the product's own pages from its description, else its GUI plug-in's
// dialog framed by CGuiPluginPropertySheet; and the client administrator's
// account that a set-up reaches the computers with.

#include "CNodeContextMenuManager.h"

int RunProductSheet(CStaticNode& root, const CNodeContextMenuManager::ProductSheetRequest& request,
                    const ConfigurationRecord& description, const CConfigTree& parentTree,
                    const CConfigTree& completeTree, CConfigTree& ownTree);
bool RunClientAdminCredentials(CStaticNode& root, std::wstring& login, std::wstring& password);
