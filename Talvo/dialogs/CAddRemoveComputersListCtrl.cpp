#include "CAddRemoveComputersListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <cstdint>
#include <cwctype>

namespace {

constexpr int kRecordRole = Qt::UserRole;

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

bool SameComputer(const AddRemoveNodeRecord& a, const AddRemoveNodeRecord& b) {
    return Lower(a.displayName) == Lower(b.displayName);
}

}  // namespace

CAddRemoveComputersListCtrl::CAddRemoveComputersListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Group"), QStringLiteral("Host name")});
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    connect(this, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { OnEdited(item, column); });
}

void CAddRemoveComputersListCtrl::SetRecords(int mode, std::vector<AddRemoveNodeRecord>* records) {
    m_mode = mode;
    m_records = records;
    setEditTriggers(mode == kAddList ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

void CAddRemoveComputersListCtrl::FillRows() {
    m_filling = true;
    setSortingEnabled(false);
    clear();
    if (m_records) {
        const std::vector<AddRemoveNodeRecord>& records = *m_records;
        for (size_t i = 0; i < records.size(); ++i) {
            const AddRemoveNodeRecord& record = records[i];
            bool shown = false;
            if (m_mode == kAddList)
                shown = record.action == 0 &&
                        !(i + 1 < records.size() && records[i + 1].action == 1 && SameComputer(records[i + 1], record));
            else if (m_mode == kRemoveList)
                shown = record.action == 1 &&
                        !(i > 0 && records[i - 1].action == 0 && SameComputer(records[i - 1], record));
            if (!shown) continue;
            auto* item = new QTreeWidgetItem(this);
            item->setText(0, QString::fromStdWString(record.displayName));
            item->setText(1, QString::fromStdWString(record.nodePath));
            item->setText(2, QString::fromStdWString(record.hostName));
            item->setData(0, kRecordRole, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(&record)));
            if (m_mode == kAddList) item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    setSortingEnabled(true);
    m_filling = false;
}

AddRemoveNodeRecord* CAddRemoveComputersListCtrl::RecordOf(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? reinterpret_cast<AddRemoveNodeRecord*>(
                      static_cast<uintptr_t>(item->data(0, kRecordRole).toULongLong()))
                : nullptr;
}

void CAddRemoveComputersListCtrl::OnEdited(QTreeWidgetItem* item, int column) {
    if (m_filling || m_mode != kAddList) return;
    auto* record =
        reinterpret_cast<AddRemoveNodeRecord*>(static_cast<uintptr_t>(item->data(0, kRecordRole).toULongLong()));
    if (!record) return;
    const std::wstring text = item->text(column).toStdWString();
    if (column == 0) record->displayName = text;
    if (column == 1) record->nodePath = text;
    if (column == 2) record->hostName = text;
}

void CAddRemoveComputersListCtrl::DeleteSelected() {
    if (!m_records) return;
    // The values first: removing one record moves the others.
    std::vector<AddRemoveNodeRecord> doomed;
    for (int row = topLevelItemCount() - 1; row >= 0; --row)
        if (topLevelItem(row)->isSelected())
            if (const AddRemoveNodeRecord* record = RecordOf(row)) doomed.push_back(*record);
    if (doomed.empty()) return;
    for (const AddRemoveNodeRecord& record : doomed) {
        const auto found = std::find(m_records->begin(), m_records->end(), record);
        if (found != m_records->end()) m_records->erase(found);
    }
    clear();
    if (m_changed)
        m_changed();
    else
        FillRows();
}

void CAddRemoveComputersListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        DeleteSelected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
