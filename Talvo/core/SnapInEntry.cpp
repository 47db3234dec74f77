#include "SnapInEntry.h"

#include "CEnterpriseConfigRootNode.h"
#include "CEnterpriseSettingsDlg.h"
#include "CCommandsDlgRunner.h"
#include "CCopyFilesToComputersDlg.h"
#include "CFrontendGuiPluginManager.h"
#include "CGroupInformationDlg.h"
#include "CManagementCenter.h"
#include "ConsoleMessages.h"
#include "GroupDialogRunners.h"
#include "CSettingsPropertySheet.h"
#include "CShowLogFileDlg.h"
#include "CServerTasksView.h"
#include "CTasksPropertySheet.h"
#include "CSoftwareIconManager.h"
#include "CUpdateSoftwareWaitDialog.h"
#include "CComputerGroupBase.h"
#include "CUserGroupPermissionsDlg.h"
#include "CUserPropertySheet.h"
#include "CShowEventDialog.h"
#include "CEventsView.h"
#include "CErrorStateNode.h"
#include "LoginDialogRunner.h"
#include "ProductSheetRunners.h"
#include "ReportDialogRunners.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <cstring>
#include <filesystem>
#include <string>

extern "C" __attribute__((visibility("default"))) IComponentData* TalvoCreateSnapIn(IConsoleServices* services,
                                                                                    const char* installDir, char* error,
                                                                                    size_t errorSize) {
    // The console's log in its data directory.
    std::wstring dataDir;
    if (CStaticNode::FindGuiDataPath(dataDir)) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(WideToUtf8(dataDir)) / "logs", ignored);
        CKvLogger::instance().initlog(dataDir + L"logs/console.log", CKvLoggerConfiguration(KvLogInfo));
    }
    std::string directory = installDir ? installDir : "";
    if (!directory.empty() && directory.back() != '/') directory += '/';
    const std::wstring path = Utf8ToWide(directory) + kConsoleMessageFile;
    std::wstring reason;
    if (!LoadConsoleMessages(path, reason)) {
        const std::string text = WideToUtf8(path) + ": " + WideToUtf8(reason);
        KVLOG(KvLogCritical, L"The console's message catalogue could not be loaded: " << Utf8ToWide(text));
        if (error && errorSize > 0) {
            std::strncpy(error, text.c_str(), errorSize - 1);
            error[errorSize - 1] = '\0';
        }
        return nullptr;
    }
    SetConsoleServices(services);
    CStaticNode::SetLoginDialogRunner(&RunLoginDialog);
    CStaticNode::SetSettingsSheetRunner(&RunConsoleSettings);
    CStaticNode::SetPluginHostFactory(&MakeFrontendGuiPluginManager);
    CNodeContextMenuManager::SetProductCommandRunner(&RunProductCommandDialog);
    // Product configuration, set-up and modify verbs.
    CNodeContextMenuManager::SetProductSheetRunner(&RunProductSheet);
    CNodeContextMenuManager::SetCredentialsRunner(&RunClientAdminCredentials);
    // The copy-files command of computers and groups.
    CCopyFilesToComputersDlg::Install();
    CGroupInformationDlg::Install();
    CEnterpriseConfigRootNode::SetSettingsDialog(&CEnterpriseSettingsDlg::Run);
    InstallReportDialogs();
    CShowLogFileDlg::Install();
    // User management: the account sheet, the password dialog and the node
    // permissions of groups and computers.
    CUserPropertySheet::Install();
    CComputerGroupBase::GetDialogs().nodePermissions = &CUserGroupPermissionsDlg::Run;
    CShowEventDialog::Install();
    // Error states: the entries of the error-state lists.
    InstallErrorStateItems();
    // Events: the events lists of computers and products.
    InstallEventsViews();
    // Tasks: the task lists of computers and products, the task schedule
    // sheet of the task items and of a new import task.
    InstallServerTasksViews();
    CTasksPropertySheet::Install();
    InstallGroupDialogs();
    // Software repository: the update wait dialog, the package file chooser
    // and the package icons.
    CUpdateSoftwareWaitDialog::Install();
    CSoftwareIconManager::Install();
    return new CManagementCenter();
}
