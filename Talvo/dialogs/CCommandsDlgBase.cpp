#include "CCommandsDlgBase.h"

#include "CServerConnection.h"
#include "CTasksPropertySheet.h"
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
    // The names of the nodes' command tasks are taken.
    std::vector<CTaskRecord> existing;
    if (!FetchCommandTasks(m_connection, m_nodes, existing)) return;
    TaskSheetOptions options;
    options.existingNames.reserve(existing.size());
    for (const CTaskRecord& task : existing) options.existingNames.push_back(task.name);
    auto task = std::make_unique<CTaskRecord>();
    if (CTasksPropertySheet::Run(*task, options, this) != kScheduled) return;
    m_task = std::move(task);
    done(kScheduled);
}
