#pragma once
// The account sheet: a general page (422) and a permissions page (423) over
// the sheet's own copy of an account, OK and Cancel only. It makes no server
// call: the caller takes the account when the sheet ends with OK.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <string>
#include <vector>

class CUserPropertyPageGeneral;
class CUserPropertyPagePermissions;

class CUserPropertySheet : public CMMCPropertySheet {
public:
    CUserPropertySheet(const UserAccountRecord& account, bool builtIn, const std::wstring& title,
                       QWidget* parent = nullptr);

    // Makes the account commands open this sheet and the password dialog.
    static void Install();

    void SetExistingNames(const std::vector<std::wstring>& names);
    const UserAccountRecord& GetAccount() const { return m_account; }
    CUserPropertyPageGeneral* GeneralPage() const { return m_general; }
    CUserPropertyPagePermissions* PermissionsPage() const { return m_permissions; }

private:
    UserAccountRecord m_account;
    bool m_builtIn;
    CUserPropertyPageGeneral* m_general;
    CUserPropertyPagePermissions* m_permissions;
};
