#pragma once
// The page of the command "execute" (dialog 168): the path of the program
// the agent runs (edit 1084, not empty), sent as the parameter "app".

#include "CCmdPageBaseDlg.h"

class CEmptyValidateEdit;

class CAgCmdAppDialog : public CCmdPageBaseDlg {
public:
    explicit CAgCmdAppDialog(QWidget* parent = nullptr);
    void SetApplication(const std::wstring& path);

protected:
    bool Validate() override;
    void WriteParameters(GuiPluginCommandParameters& parameters) override;

private:
    CEmptyValidateEdit* m_path;
};
