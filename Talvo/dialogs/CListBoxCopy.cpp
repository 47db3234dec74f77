#include "CListBoxCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <algorithm>

CListBoxCopy::CListBoxCopy(QWidget* parent) : QListWidget(parent) {}

namespace {

bool IsMultiSelection(const QListWidget& list) {
    return list.selectionMode() == QAbstractItemView::MultiSelection ||
           list.selectionMode() == QAbstractItemView::ExtendedSelection;
}

}  // namespace

QString CListBoxCopy::SelectionText() const {
    if (!IsMultiSelection(*this)) return {};
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : rows) text += item(row)->text() + QStringLiteral("\r\n");
    return text;
}

void CListBoxCopy::CopySelectionToClipboard() {
    const QString text = SelectionText();
    if (text.isEmpty()) return;
    QApplication::clipboard()->setText(text);
}

void CListBoxCopy::keyPressEvent(QKeyEvent* event) {
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    if (control && event->key() == Qt::Key_A) {
        if (IsMultiSelection(*this)) selectAll();
        event->accept();
        return;
    }
    if (control && event->key() == Qt::Key_C) {
        CopySelectionToClipboard();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}
