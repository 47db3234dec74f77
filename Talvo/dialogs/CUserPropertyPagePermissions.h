#pragma once
// Page 423 of the account sheet: the user-wide permissions as a check list
// (396), disabled for the built-in account. The checked names become the
// account's permissions when the page is left; a page never opened, and
// the built-in account's, leave them as they were ("All" stays "All").

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"
#include "PermissionCatalogue.h"

class CUserCheckList;

class CUserPropertyPagePermissions : public CSafePropertyPage {
public:
    CUserPropertyPagePermissions(UserAccountRecord& account, bool builtIn, QWidget* parent = nullptr);

    void OnSetActive() override { m_opened = true; }
    bool OnKillActive() override;
    bool OnApply() override { return OnKillActive(); }

private:
    UserAccountRecord& m_account;
    bool m_builtIn;
    bool m_opened = false;
    PermissionCatalogue m_catalogue;
    CUserCheckList* m_list;
};
