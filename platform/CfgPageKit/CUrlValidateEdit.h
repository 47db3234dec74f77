#pragma once
// An http, https or ftp address with a host.

#include "CfgPageKit/CValidateEdit.h"

class CUrlValidateEdit : public CValidateEdit {
public:
    explicit CUrlValidateEdit(QWidget* parent = nullptr);
    bool IsValid() const override;
};
