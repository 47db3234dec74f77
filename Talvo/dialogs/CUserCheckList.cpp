#include "CUserCheckList.h"

#include <QHeaderView>

CUserCheckList::CUserCheckList(const QString& objectName, const std::wstring& title, bool checkable, QWidget* parent)
    : QTreeWidget(parent), m_checkable(checkable) {
    setObjectName(objectName);
    setColumnCount(1);
    setHeaderLabels({QString::fromStdWString(title)});
    setRootIsDecorated(false);
    setSelectionMode(checkable ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(true);
}

void CUserCheckList::AddEntry(const std::wstring& text, uintptr_t data, bool checked) {
    auto* item = new QTreeWidgetItem(this, {QString::fromStdWString(text)});
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    if (m_checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

int CUserCheckList::FindEntry(uintptr_t data) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (EntryData(i) == data) return i;
    return -1;
}

uintptr_t CUserCheckList::EntryData(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    return item ? static_cast<uintptr_t>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

bool CUserCheckList::IsChecked(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    return item && item->checkState(0) == Qt::Checked;
}

void CUserCheckList::SetChecked(int index, bool checked) {
    if (QTreeWidgetItem* item = topLevelItem(index)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<uintptr_t> CUserCheckList::CheckedData() const {
    std::vector<uintptr_t> data;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (IsChecked(i)) data.push_back(EntryData(i));
    return data;
}

std::vector<uintptr_t> CUserCheckList::SelectedData() const {
    std::vector<uintptr_t> data;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) data.push_back(EntryData(i));
    return data;
}

void CUserCheckList::RemoveEntry(int index) { delete takeTopLevelItem(index); }
