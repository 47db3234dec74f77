/*
 * Keeps a list of checkable rows in step with permission entries and translates between checked
 * rows and a separated text of names. SetEntries copies the entries and builds the rows, and each
 * row carries a pointer to its entry in m_entries, which the other methods reach through EntryOf.
 * A left click on a check box first runs PropagateFrom on the old state and then goes to the base
 * class.
 */
#include "CStringCheckListCtrl.h"

#include "corlibw/StringUtils.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cstdint>

namespace {

// Holds the address of the row's entry as an integer.
constexpr int kEntryRole = Qt::UserRole;

// The permission a link or condition field names, and whether it is negated.
bool Names(const std::wstring& field, const std::wstring& name, bool& negated) {
    // For the name "read", the field "read" matches plainly and "!read" matches as negated; an
    // empty field is not negated.
    negated = !field.empty() && field.front() == L'!';
    return (negated ? field.substr(1) : field) == name;
}

}  // namespace

CStringCheckListCtrl::CStringCheckListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
}

void CStringCheckListCtrl::SetEntries(const std::wstring& title, const PermissionCatalogue& entries) {
    setHeaderLabels({QString::fromStdWString(title)});
    // The rows point into m_entries, so replacing it makes their pointers stale; clear and
    // FillRows must follow before a row is used.
    m_entries = entries;
    clear();
    FillRows();
}

void CStringCheckListCtrl::FillRows() {
    // Existing rows are kept, which lets SetCheckedNames call this just to be sure that there are
    // rows.
    if (topLevelItemCount() != 0) return;
    for (const PermissionCatalogueEntry& entry : m_entries) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdWString(entry.text));
        item->setToolTip(0, QString::fromStdWString(entry.description));
        item->setData(0, kEntryRole, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(&entry)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
}

const PermissionCatalogueEntry* CStringCheckListCtrl::EntryOf(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? reinterpret_cast<const PermissionCatalogueEntry*>(
                      static_cast<uintptr_t>(item->data(0, kEntryRole).toULongLong()))
                : nullptr;
}

void CStringCheckListCtrl::SetCheckedNames(const std::wstring& text, const std::wstring& separator) {
    FillRows();
    std::vector<std::wstring> names;
    Tokenize(text, names, separator, true);
    // binary_search below needs sorted names; the order of names in the text therefore does not
    // matter.
    std::sort(names.begin(), names.end());
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const PermissionCatalogueEntry* entry = EntryOf(row);
        const bool checked = entry && std::binary_search(names.begin(), names.end(), entry->name);
        topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CStringCheckListCtrl::GetCheckedNames(std::wstring& text, const std::wstring& separator) const {
    text.clear();
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const PermissionCatalogueEntry* entry = EntryOf(row);
        if (!entry || topLevelItem(row)->checkState(0) != Qt::Checked) continue;
        // The separator goes in front of all names but the first, so two checked rows give "a;b"
        // for the separator ";" and no checked row gives an empty text.
        if (!text.empty()) text += separator;
        text += entry->name;
    }
}

QRect CStringCheckListCtrl::CheckBoxRect(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    // The style reserves room for a check box only when this feature is set.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CStringCheckListCtrl::PropagateFrom(int row) {
    const PermissionCatalogueEntry* clicked = EntryOf(row);
    if (!clicked) return;
    // The state before the click takes effect; the row is about to change to the opposite.
    const bool wasChecked = topLevelItem(row)->checkState(0) == Qt::Checked;
    for (int other = 0; other < topLevelItemCount(); ++other) {
        const PermissionCatalogueEntry* entry = EntryOf(other);
        if (!entry) continue;
        // Both fields are tested alike. If "read" is clicked while clear, rows naming "read" are
        // checked; if it is clicked while checked, rows naming "!read" are cleared. Rows changed
        // here do not pass the change on to further rows.
        for (const std::wstring* field : {&entry->linked, &entry->condition}) {
            bool negated = false;
            if (!Names(*field, clicked->name, negated)) continue;
            // A plain link follows a check, a negated condition a clearing.
            if (wasChecked == negated) topLevelItem(other)->setCheckState(0, negated ? Qt::Unchecked : Qt::Checked);
        }
    }
}

void CStringCheckListCtrl::mousePressEvent(QMouseEvent* event) {
    // Rows have no children, so the index's row is also the top-level row number.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        CheckBoxRect(index.row()).contains(event->position().toPoint()))
        PropagateFrom(index.row());
    // Must come after PropagateFrom, which relies on the clicked row still having its old state.
    QTreeWidget::mousePressEvent(event);
}
