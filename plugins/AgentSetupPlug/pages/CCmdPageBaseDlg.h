#pragma once
// The base of the agent's command pages: a header (control 1086) with the
// command's label, the page's own controls below it, and the command
// interface the console calls when the user confirms.

#include "GuiPlugin/GuiPluginInterface.h"

#include <QWidget>

#include <string>

class CImageHeader;
class QVBoxLayout;

class CCmdPageBaseDlg : public QWidget, public CGuiPluginCommandCallbacks {
public:
    CCmdPageBaseDlg(int templateId, const std::wstring& title, QWidget* parent = nullptr);

    // Validate, then, when valid, write the parameters.
    bool GetCommandParameters(GuiPluginCommandParameters& parameters) override;

protected:
    // Whether the page's input is valid (the page tells the user why not).
    virtual bool Validate() = 0;
    virtual void WriteParameters(GuiPluginCommandParameters& parameters) = 0;
    QVBoxLayout* Body() const { return m_body; }

private:
    CImageHeader* m_header;
    QVBoxLayout* m_body;
};
