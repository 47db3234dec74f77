#include "CCommandsDlgRunner.h"

#include "CCommandsDlg.h"

#include "CFrontendGuiPluginManager.h"
#include "CGuiPluginCommandsDlg.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PluginHostMessageIds.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

namespace {

// The command's parameters in its tree: the section named after the
// command, else the first one.
GuiPluginCommandParameters ParametersOf(const CConfigTree& tree, const std::wstring& commandName) {
    CPluginConfigData map;
    tree.SaveToSectionMap(map);
    auto section = map.find(commandName);
    if (section == map.end()) section = map.begin();
    GuiPluginCommandParameters parameters;
    if (section != map.end()) parameters.insert(section->second.begin(), section->second.end());
    return parameters;
}

}  // namespace

int RunProductCommandDialog(CStaticNode& root, const std::vector<uint32_t>& nodeIds, const CNodeCommandRecord& command,
                            const ConfigurationRecord& commandList, CConfigTree& parameters,
                            std::unique_ptr<CTaskRecord>& task) {
    // Kept alive while the dialog runs, even when the root logs off.
    std::shared_ptr<CFrontendGuiPluginManager> host = root.SharePluginHost();
    QWidget* page = nullptr;
    CGuiPluginCommandCallbacks* callbacks = nullptr;
    GuiPluginDialogInfo info;
    const bool pluginPage = host && host->GetCommandsDialog(command.softwareId, &page, &callbacks, command.name,
                                                            ParametersOf(parameters, command.name), &info);
    const QString title = QString::fromStdWString(command.label);
    if (!pluginPage) {
        if (CCommandsDlg::CommandSection(commandList, command.name).sections.empty()) {
            KVLOG(KvLogInfo, L"Product " << command.softwareId << L" gives no dialog for its command " << command.name);
            ShowMessageBox(0, FormatText(MSG_COMMAND_DIALOG_NOT_AVAILABLE), FormatText(MSG_ERROR_CAPTION),
                           MB_OK | MB_ICONWARNING);
            return -1;
        }
        CCommandsDlg dialog(root.GetServerConnection(), nodeIds, commandList, command.name, &parameters, false);
        dialog.setWindowTitle(title);
        const int result = dialog.DoModal();
        if (result == CCommandsDlgBase::kScheduled && dialog.GetScheduledTask())
            task = std::make_unique<CTaskRecord>(*dialog.GetScheduledTask());
        return result;
    }
    int result = 2;
    {
        CGuiPluginCommandsDlg dialog(root.GetServerConnection(), nodeIds, page, callbacks, &parameters, command.name,
                                     false, info.width, info.height, info.PackedFlags());
        dialog.setWindowTitle(title);
        result = dialog.DoModal();
        if (result == CCommandsDlgBase::kScheduled && dialog.GetScheduledTask())
            task = std::make_unique<CTaskRecord>(*dialog.GetScheduledTask());
    }
    host->DestroyPluginCommandsDialog(command.softwareId, page, callbacks);
    return result;
}
