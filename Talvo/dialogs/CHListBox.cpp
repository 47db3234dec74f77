/*
 * Keeps the width of the widest line up to date as lines are added and deleted, and makes the view
 * recompute its scroll range when that width may have changed.
 */
#include "CHListBox.h"

#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kBorder = 1;  // the width of a thin border

}  // namespace

CHListBox::CHListBox(QWidget* parent) : CListBoxCopy(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int CHListBox::LineWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text) + 3 * kBorder; }

void CHListBox::ApplyExtent() {
    // The lines are not wrapped: the scroll range follows the widest.
    updateGeometries();
}

int CHListBox::AddString(const QString& text) {
    addItem(text);
    const int index = count() - 1;
    const int width = LineWidth(text);
    if (width > m_widestExtent) {
        m_widestExtent = width;
        ApplyExtent();
    }
    return index;
}

int CHListBox::DeleteString(int index) {
    if (index < 0 || index >= count()) return -1;
    delete takeItem(index);
    // The deleted line may have been the widest, so the maximum is taken afresh over the remaining
    // lines; an emptied list ends at 0.
    m_widestExtent = 0;
    for (int i = 0; i < count(); ++i) m_widestExtent = std::max(m_widestExtent, LineWidth(item(i)->text()));
    ApplyExtent();
    return count();
}
