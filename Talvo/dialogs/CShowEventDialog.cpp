#include "CShowEventDialog.h"

#include "CEventNode.h"
#include "CFilterStringDlg.h"
#include "ConsoleMessages.h"
#include "EventUserDialogs.h"
#include "ModalWindow.h"
#include "SnapInUtilities.h"
#include "mmc/IConsole2.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* ReadOnlyField(const char* id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

CShowEventDialog::CShowEventDialog(IResultData* results, int currentIndex, int lastIndex, QWidget* parent)
    : CMMCModalDialog(kTemplateId, parent), m_results(results), m_current(currentIndex), m_last(lastIndex) {
    setWindowTitle(QStringLiteral("Event details"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_computer = ReadOnlyField("277", this);
    m_level = ReadOnlyField("282", this);
    m_product = ReadOnlyField("303", this);
    m_actor = ReadOnlyField("288", this);
    m_time = ReadOnlyField("295", this);
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName("291");
    m_message->setReadOnly(true);
    form->addRow(QStringLiteral("Computer:"), m_computer);
    form->addRow(QStringLiteral("Level:"), m_level);
    form->addRow(QStringLiteral("Product:"), m_product);
    form->addRow(QStringLiteral("Actor:"), m_actor);
    form->addRow(QStringLiteral("Time:"), m_time);
    form->addRow(QStringLiteral("Message:"), m_message);
    layout->addLayout(form);

    auto* row = new QHBoxLayout();
    m_previous = new QPushButton(QStringLiteral("< Previous"), this);
    m_previous->setObjectName("381");
    m_next = new QPushButton(QStringLiteral("Next >"), this);
    m_next->setObjectName("382");
    m_previous->setAutoDefault(false);
    m_next->setAutoDefault(false);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    row->addWidget(buttons);
    layout->addLayout(row);
    connect(m_previous, &QPushButton::clicked, this, [this] { ShowPrevious(); });
    connect(m_next, &QPushButton::clicked, this, [this] { ShowNext(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CShowEventDialog::accept);
    resize(520, 380);
    Display();
}

void CShowEventDialog::ShowPrevious() {
    --m_current;
    Display();
}

void CShowEventDialog::ShowNext() {
    ++m_current;
    Display();
}

void CShowEventDialog::SetSelected(int index, bool selected) {
    if (!m_results || index < 0) return;
    RESULTDATAITEM item;
    item.mask = RDI_INDEX | RDI_PARAM;
    item.nIndex = index;
    if (m_results->GetItem(&item) != S_OK) return;
    if (selected)
        m_results->ModifyItemState(0, item.itemID, LVIS_SELECTED, 0);
    else
        m_results->ModifyItemState(0, item.itemID, 0, LVIS_SELECTED);
}

void CShowEventDialog::Display() {
    m_previous->setEnabled(m_current != 0);
    m_next->setEnabled(m_current != m_last);
    if (m_shown != -1) SetSelected(m_shown, false);
    SetSelected(m_current, true);
    m_shown = m_current;
    if (!m_results || m_current < 0) return;
    RESULTDATAITEM item;
    item.mask = RDI_INDEX | RDI_PARAM;
    item.nIndex = m_current;
    if (m_results->GetItem(&item) != S_OK) return;
    const auto* event = dynamic_cast<const CEventNode*>(reinterpret_cast<CBaseNodeItem*>(item.lParam));
    if (!event) return;
    const CEventRecord& record = event->Record();
    m_computer->setText(QString::fromStdWString(record.entity.displayName));
    m_level->setText(QString::fromStdWString(EventLevelText(record.level)));
    m_actor->setText(QString::fromStdWString(record.actorName));
    std::wstring message = TranslateText(record.message);
    if (message.empty()) message = record.message;
    m_message->setPlainText(QString::fromStdWString(message));
    m_time->setText(QString::fromStdWString(SnapIn::FormatDateTime(static_cast<int64_t>(record.issueTime))));
    m_product->setText(QString::fromStdWString(record.productName));
}

void CShowEventDialog::Install() {
    EventDialogs dialogs = GetEventDialogs();
    dialogs.eventDetails = [](IConsole2* console, int index, int lastIndex) {
        CShowEventDialog dialog(console ? console->ResultData() : nullptr, index, lastIndex,
                                static_cast<QWidget*>(GetDialogParentWnd()));
        dialog.DoModal();
    };
    // The events node's text filter: the dialog starts with the current
    // text; only OK hands the entered text back.
    dialogs.filterText = [](std::wstring& text) {
        CFilterStringDlg dialog(static_cast<QWidget*>(GetDialogParentWnd()));
        dialog.SetFilterText(text);
        if (dialog.DoModal() != IDOK) return false;
        text = dialog.GetFilterText();
        return true;
    };
    SetEventDialogs(std::move(dialogs));
}
