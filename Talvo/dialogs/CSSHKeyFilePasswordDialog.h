#pragma once
// Dialog 472: the pass phrase of an encrypted key file (edit 420). OK with
// an empty pass phrase shows 7578 and keeps the dialog open.

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;

class CSSHKeyFilePasswordDialog : public CMMCModalDialog {
public:
    explicit CSSHKeyFilePasswordDialog(QWidget* parent = nullptr);
    ~CSSHKeyFilePasswordDialog() override;

    std::wstring GetPassPhrase() const;
    void accept() override;

private:
    QLineEdit* m_passPhrase;
};
