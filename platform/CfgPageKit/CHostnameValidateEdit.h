#pragma once
// A host name or IPv4 address: letters, digits, '-' and '.', labels of at most 63 characters.

#include "CfgPageKit/CValidateEdit.h"

class CHostnameValidateEdit : public CValidateEdit {
public:
    explicit CHostnameValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
