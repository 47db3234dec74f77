#pragma once
// Dialog 424: a new password typed twice (270 and 271); OK (1) is enabled
// only while both are equal and not empty.

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;
class QPushButton;

class CSetPasswordDlg : public CMMCModalDialog {
public:
    explicit CSetPasswordDlg(QWidget* parent = nullptr);
    ~CSetPasswordDlg() override;

    std::wstring GetPassword() const;

private:
    void EnableOk();

    QLineEdit* m_password;
    QLineEdit* m_confirmation;
    QPushButton* m_ok;
};
