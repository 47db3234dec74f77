#pragma once
// The dialog of a product command for the node verbs
// (CNodeContextMenuManager::SetProductCommandRunner): the product's GUI
// plug-in gives the command's page, framed by CGuiPluginCommandsDlg; its
// page goes back to the plug-in when the dialog has closed. Without a page
// from the plug-in the console's own CCommandsDlg shows the command from the
// product's command list; without that either a box says so (result -1).
// The dialog's answer: 1 to send the command at once, 12325 when the user
// scheduled it (task then holds the schedule).

#include "CNodeContextMenuManager.h"

int RunProductCommandDialog(CStaticNode& root, const std::vector<uint32_t>& nodeIds, const CNodeCommandRecord& command,
                            const ConfigurationRecord& commandList, CConfigTree& parameters,
                            std::unique_ptr<CTaskRecord>& task);
