#include "AgentSetupMessageBox.h"

#include "AgentSetupStrings.h"

#include <QMessageBox>

void ShowAgentSetupWarning(QWidget* parent, const std::wstring& text) {
    QMessageBox::warning(parent, QString::fromStdWString(AgentSetupString(IDS_CAPTION)), QString::fromStdWString(text));
}
