#pragma once
// A whole number without sign.

#include "CfgPageKit/CValidateEdit.h"

class CNumberValidateEdit : public CValidateEdit {
public:
    explicit CNumberValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
