/*
 * Overrides the validity test of CValidateEdit, which by itself accepts any text.
 */
#pragma once
// Refuses an empty text.

#include "CfgPageKit/CValidateEdit.h"

class CEmptyValidateEdit : public CValidateEdit {
public:
    explicit CEmptyValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
