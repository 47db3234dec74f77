#pragma once
// A directory path: not empty, no line break or NUL.

#include "CfgPageKit/CValidateEdit.h"

class CDirValidateEdit : public CValidateEdit {
public:
    explicit CDirValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
