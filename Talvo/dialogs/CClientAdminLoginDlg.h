#pragma once
// Page 190: how the server reaches client computers. Way 0 a named account
// (160) with its password (135), way 1 the console user's own account, way
// 2 a PuTTY private key file (161, browse 3), chosen by the radios 162, 163
// and 164; 167 remembers the password for the session, 165 keeps the
// choice in Talvo.ini. The password or pass phrase is never stored in the
// file: the caller keeps it for the session.
//
// It serves as a page of the console settings sheet (optional: an empty
// account is accepted while 165 is clear) and, through DoModal, as the
// question that commands reaching client computers ask first.

#include "CMMCDialogs.h"

#include <string>

class CIniConfigData;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CClientAdminLoginDlg : public CDialogPropertyPage {
public:
    enum Way { kNamedAccount = 0, kCurrentAccount = 1, kKeyFile = 2 };

    CClientAdminLoginDlg(CIniConfigData& settings, const std::wstring& sessionPassword, bool optional,
                         QWidget* parent = nullptr);
    ~CClientAdminLoginDlg() override;

    // As a dialog: IDOK or IDCANCEL. When the page is not optional and the
    // settings answer the question already, nothing is shown and the
    // answer is IDOK.
    int DoModal();

    const std::wstring& GetAccount() const { return m_account; }
    const std::wstring& GetPassword() const { return m_password; }
    bool IsChanged() const { return m_changed; }
    bool UsesKeyFile() const { return m_way == kKeyFile; }
    int GetWay() const { return m_way; }

    // Checks the input and stores it in the settings; false (after a box)
    // keeps the page open and stores nothing.
    bool SaveData() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Open();
    void SetWay(int way);
    void EnableByWay();
    void Touched();
    void BrowseKeyFile();
    bool SettingsAnswer() const;
    void Refuse(QLineEdit* edit, uint32_t message);

    CIniConfigData& m_settings;
    std::wstring m_account;
    std::wstring m_password;
    bool m_changed = false;
    bool m_optional;
    std::wstring m_checkedKeyFile;
    int m_way = kNamedAccount;
    bool m_opened = false;

    QRadioButton* m_named;
    QRadioButton* m_current;
    QRadioButton* m_keyFile;
    QLineEdit* m_accountEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_remember;
    QCheckBox* m_save;
    QLineEdit* m_keyFileEdit;
    QPushButton* m_browse;
};
