/*
 * Joins the two account pages into one sheet and registers it, with the password dialog, as the
 * dialogs CUserNode opens. The pages write into the sheet's m_account, and the registered function
 * copies that to the caller after OK.
 */
#include "CUserPropertySheet.h"

#include "CSetPasswordDlg.h"
#include "CUserNode.h"
#include "CUserPropertyPageGeneral.h"
#include "CUserPropertyPagePermissions.h"
#include "ModalWindow.h"

CUserPropertySheet::CUserPropertySheet(const UserAccountRecord& account, bool builtIn, const std::wstring& title,
                                       QWidget* parent)
    : CMMCPropertySheet(QString::fromStdWString(title), parent), m_account(account), m_builtIn(builtIn) {
    RemoveApplyButton();
    // Both pages must get the member, not the constructor's parameter: they keep a reference to
    // it, and GetAccount answers it.
    m_general = new CUserPropertyPageGeneral(m_account, builtIn);
    m_permissions = new CUserPropertyPagePermissions(m_account, builtIn);
    AddPage(m_general);
    AddPage(m_permissions);
}

void CUserPropertySheet::SetExistingNames(const std::vector<std::wstring>& names) {
    m_general->SetExistingNames(names);
}

void CUserPropertySheet::Install() {
    UserAccountDialogs dialogs;
    dialogs.accountSheet = [](UserAccountRecord& account, bool builtIn, const std::wstring& title,
                              const std::vector<std::wstring>& names) {
        CUserPropertySheet sheet(account, builtIn, title, static_cast<QWidget*>(GetDialogParentWnd()));
        sheet.SetExistingNames(names);
        if (sheet.DoModal() != 1) return false;
        // Reached only when DoModal answered 1; any other result leaves the caller's account as it
        // was.
        account = sheet.GetAccount();
        return true;
    };
    dialogs.password = [](std::wstring& password) {
        CSetPasswordDlg dialog(static_cast<QWidget*>(GetDialogParentWnd()));
        if (dialog.DoModal() != 1) return false;
        password = dialog.GetPassword();
        return true;
    };
    CUserNode::SetDialogs(std::move(dialogs));
}
