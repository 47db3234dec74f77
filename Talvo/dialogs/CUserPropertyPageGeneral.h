#pragma once
// Page 422 of the account sheet: user name (270), real name (271),
// description (272), e-mail (273) and the disabled flag (385, not for the
// built-in account). Leaving the page checks the input in this order: a
// user name (7709), an e-mail address that is empty or valid (7784), a name
// no other account has (7405); then the values go into the sheet's account.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

class CUserPropertyPageGeneral : public CSafePropertyPage {
public:
    CUserPropertyPageGeneral(UserAccountRecord& account, bool builtIn, QWidget* parent = nullptr);

    void SetExistingNames(std::vector<std::wstring> names) { m_existingNames = std::move(names); }
    // An e-mail address as the account takes it (empty: none).
    static bool IsValidEmail(const std::wstring& email);

    bool OnKillActive() override;
    bool OnApply() override { return OnKillActive(); }

private:
    void Refuse(uint32_t message, const std::wstring& parameter, QLineEdit* edit);

    UserAccountRecord& m_account;
    bool m_builtIn;
    std::vector<std::wstring> m_existingNames;
    QLineEdit* m_name;
    QLineEdit* m_realName;
    QLineEdit* m_description;
    QLineEdit* m_email;
    QCheckBox* m_disabled;
};
