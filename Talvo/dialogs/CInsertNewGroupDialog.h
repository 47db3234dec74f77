#pragma once
// Dialog 155: the name of a new group (edit 125). OK refuses a name that is
// empty or has blanks at either end (7780).

#include "CMMCDialogs.h"

#include <string>

class QLineEdit;

class CInsertNewGroupDialog : public CMMCModalDialog {
public:
    explicit CInsertNewGroupDialog(QWidget* parent = nullptr);
    std::wstring GetName() const { return m_name; }
    void accept() override;

private:
    QLineEdit* m_edit;
    std::wstring m_name;
};
