#pragma once
// Dialog 519: what becomes of the product settings of an updated package.
// The radio group from 1002: index 1 copies the older product's settings,
// 2 removes the package's settings (0, the first button, keeps them).

#include "CMMCDialogs.h"

class QButtonGroup;

class CMigrationDlg : public CMMCModalDialog {
public:
    explicit CMigrationDlg(QWidget* parent = nullptr);
    int GetChoice() const { return m_choice; }
    void accept() override;

private:
    QButtonGroup* m_choices;
    int m_choice = 0;
};
