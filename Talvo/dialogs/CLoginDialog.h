#pragma once
// The login dialog (113): this computer (114) or a named server (115 with
// the name in 116), the login name (119) and the password (122). OK checks
// the input (7069 without a server name, 7071 without a login name, 7072
// without a password; the dialog stays open), then logs in through the root
// node and closes whether the login succeeded or not. Button 394 opens the
// connection settings (sheet 7330 with pages 401 and 402); confirming them
// stores them and marks the ports as set by the user.

#include "CMMCDialogs.h"

class CStaticNode;
class QLineEdit;
class QRadioButton;

class CLoginDialog : public CMMCModalDialog {
public:
    CLoginDialog(CStaticNode& root, QWidget* parent = nullptr);

    bool LoginFailed() const { return m_loginFailed; }
    bool SettingsChanged() const { return m_settingsChanged; }
    // Whether OK ran the login (false when the dialog was cancelled).
    bool LoginRan() const { return m_loginRan; }

    void accept() override;
    // Button 394: runs the connection settings; stores them on OK.
    void ShowConnectionSettings();

private:
    // A computer name typed into the chooser (there is no network
    // neighbourhood to browse).
    void ChooseComputer();

    CStaticNode& m_root;
    QRadioButton* m_thisComputer;
    QRadioButton* m_namedServer;
    QLineEdit* m_serverName;
    QLineEdit* m_login;
    QLineEdit* m_password;
    bool m_loginFailed = false;
    bool m_settingsChanged = false;
    bool m_loginRan = false;
};
