#pragma once
// One e-mail address, or with SetList(true) several separated by ';' or ','.

#include "CfgPageKit/CValidateEdit.h"

class CEmailValidateEdit : public CValidateEdit {
public:
    explicit CEmailValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
    void SetList(bool allowed) { m_list = allowed; }

private:
    bool m_list = false;
};
