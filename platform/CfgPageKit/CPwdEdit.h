#pragma once
// A masked password edit.

#include "CfgPageKit/CValidateEdit.h"

class CPwdEdit : public CValidateEdit {
public:
    explicit CPwdEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
