#pragma once
// The page of the command "update" (dialog 164): tells the user what OK
// and the scheduling button do; it has no parameters.

#include "CCmdPageBaseDlg.h"

class CAgCmdUpdDlg : public CCmdPageBaseDlg {
public:
    explicit CAgCmdUpdDlg(QWidget* parent = nullptr);

protected:
    bool Validate() override { return true; }
    void WriteParameters(GuiPluginCommandParameters&) override {}
};
