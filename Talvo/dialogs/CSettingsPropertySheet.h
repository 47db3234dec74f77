#pragma once
// The console settings sheet: the own password (page 228, only for a user
// holding CHANGE_PASSWORD) and the client administrator page (190, made
// optional, with the root node's session password); no Apply button.
//
// RunConsoleSettings runs it for the root node's settings command (title
// 7124) and carries out what was confirmed: a changed client administrator
// page marks the settings modified and gives the root node its session
// password; a wanted password change is sent to the server (7125 without a
// connection).

#include "CClientAdminLoginDlg.h"
#include "CSettingsChangePasswordPage.h"

#include <memory>

class CIniConfigData;
class CStaticNode;

class CSettingsPropertySheet : public CMMCPropertySheet {
public:
    CSettingsPropertySheet(CIniConfigData& settings, const QString& title, QWidget* parent);

    // Null when the user may not change the own password.
    CSettingsChangePasswordPage* PasswordPage() const { return m_passwordPage.get(); }
    CClientAdminLoginDlg& ClientAdminPage() { return m_clientPage; }

private:
    std::unique_ptr<CSettingsChangePasswordPage> m_passwordPage;
    CClientAdminLoginDlg m_clientPage;
};

// IDOK or IDCANCEL of the sheet.
int RunConsoleSettings(CStaticNode& root);
