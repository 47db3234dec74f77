#pragma once
// The mail delivery page of the server settings: mail server, sender and the
// login the server uses for it. The password is shown masked; a stored one is
// kept when the field is left alone or emptied, and a typed one is stored only
// in its encoded form.

#include "CServerSettingsPage.h"

class CEmailValidateEdit;
class CHostnameValidateEdit;
class CPwdEdit;
class QCheckBox;
class QLineEdit;

class CCfgGeneralDlg : public CServerSettingsPage {
public:
    static constexpr int kTemplateId = 503;
    // The longest password the field takes.
    static constexpr int kPasswordMaxChars = 49;

    explicit CCfgGeneralDlg(QWidget* parent = nullptr);

    bool WriteData(CPluginConfigData& configuration) override;
    bool ReadData(CPluginConfigData& configuration) override;
    bool ValidateData() override;

private:
    CHostnameValidateEdit* m_server;
    CEmailValidateEdit* m_sender;
    QCheckBox* m_loginRequired;
    QLineEdit* m_login;
    CPwdEdit* m_password;
};
