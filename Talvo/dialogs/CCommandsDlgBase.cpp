#include "CCommandsDlgBase.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "PluginHostMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

#include <QPushButton>

#include <utility>

namespace {

QPushButton* MakeButton(QWidget* parent, int id, const QString& text, const QRect& rect) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    return button;
}

}  // namespace

CCommandsDlgBase::CCommandsDlgBase(CServerConnection* connection, std::vector<uint32_t> nodes, CConfigTree* parameters,
                                   bool noSchedule, QWidget* parent)
    : CMMCModalDialog(316, parent), m_connection(connection), m_nodes(std::move(nodes)), m_parameters(parameters) {
    resize(kClientWidth, kClientHeight);
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("306"));
    m_placeholder->setGeometry(PlaceholderRect());
    m_schedule = MakeButton(this, 319, QString::fromStdWString(FormatText(MSG_COMMAND_SCHEDULE)), {7, 384, 150, 23});
    m_ok = MakeButton(this, 1, QStringLiteral("OK"), {296, 384, 80, 23});
    m_cancel = MakeButton(this, 2, QStringLiteral("Cancel"), {377, 384, 80, 23});
    m_ok->setDefault(true);
    m_schedule->setEnabled(!noSchedule);
    connect(m_schedule, &QPushButton::clicked, this, [this] { OnSchedule(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CCommandsDlgBase::~CCommandsDlgBase() = default;

void CCommandsDlgBase::OnSchedule() {
    if (!PrepareSchedule()) return;
    // The server-task sheet that schedules a command is not part of the
    // console yet: the command can only be sent at once.
    KVLOG(KvLogInfo, L"A command was to be scheduled; the task sheet is not available yet");
    ShowMessageBox(0, FormatText(MSG_COMMAND_SCHEDULE_NOT_AVAILABLE), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONWARNING);
}
