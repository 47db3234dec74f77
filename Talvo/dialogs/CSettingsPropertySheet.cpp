#include "CSettingsPropertySheet.h"

#include "CIniConfigData.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

namespace {

bool MayChangePassword(const CIniConfigData& settings) {
    const CStaticNode* root = settings.GetRootNode();
    return root && root->GetCurrentUserPermissions().HasPermission(L"CHANGE_PASSWORD");
}

std::wstring SessionPassword(const CIniConfigData& settings) {
    const CStaticNode* root = settings.GetRootNode();
    return root ? root->GetSessionPassword() : std::wstring();
}

}  // namespace

CSettingsPropertySheet::CSettingsPropertySheet(CIniConfigData& settings, const QString& title, QWidget* parent)
    : CMMCPropertySheet(title, parent),
      m_passwordPage(MayChangePassword(settings) ? std::make_unique<CSettingsChangePasswordPage>() : nullptr),
      m_clientPage(settings, SessionPassword(settings), true) {
    if (m_passwordPage) AddPage(m_passwordPage.get());
    AddPage(&m_clientPage);
    RemoveApplyButton();
}

int RunConsoleSettings(CStaticNode& root) {
    CIniConfigData& settings = root.Settings();
    CSettingsPropertySheet sheet(settings, QString::fromStdWString(FormatText(MSG_CONSOLE_SETTINGS_TITLE)),
                                 static_cast<QWidget*>(GetDialogParentWnd()));
    if (sheet.DoModal() != IDOK) return IDCANCEL;
    CClientAdminLoginDlg& client = sheet.ClientAdminPage();
    if (client.IsChanged()) {
        settings.SetModified(true);
        root.SetSessionPassword(client.GetPassword());
    }
    CSettingsChangePasswordPage* password = sheet.PasswordPage();
    if (password && password->IsChangeWanted()) {
        if (CServerConnection* connection = root.GetServerConnection()) {
            if (connection->SetCurrentUserPassword(password->GetCurrentPassword(), password->GetNewPassword()))
                KVLOG(KvLogInfo, L"The user's password was changed");
        } else {
            ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_PASSWORD_NO_CONNECTION), FormatText(MSG_ERROR_CAPTION),
                           MB_OK | MB_ICONEXCLAMATION);
        }
    }
    return IDOK;
}
