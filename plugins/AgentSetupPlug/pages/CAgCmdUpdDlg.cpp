#include "CAgCmdUpdDlg.h"

#include "AgentSetupStrings.h"

#include <QLabel>
#include <QVBoxLayout>

CAgCmdUpdDlg::CAgCmdUpdDlg(QWidget* parent) : CCmdPageBaseDlg(164, AgentSetupString(IDS_CMD_UPDATE), parent) {
    auto* text = new QLabel(QString::fromStdWString(AgentSetupString(IDS_CMD_UPDATE_TEXT)), this);
    text->setObjectName(QStringLiteral("1085"));
    text->setWordWrap(true);
    Body()->addWidget(text);
    Body()->addStretch(1);
}
