#include "CResizePropertySheet.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>

CResizePropertySheet::CResizePropertySheet(const QString& caption, QWidget* parent, int firstPage, uint32_t flags)
    : CMMCPropertySheet(caption, parent, firstPage), CResize(this, flags) {}

void CResizePropertySheet::showEvent(QShowEvent* event) {
    CMMCPropertySheet::showEvent(event);
    if (!IsInitialised()) OnInitDialog();
}

void CResizePropertySheet::OnInitDialog() {
    if (!m_stylesApplied) {
        m_stylesApplied = true;
        const Qt::WindowFlags flags = (windowFlags() & ~m_stylesToRemove) | m_stylesToAdd;
        if (flags != windowFlags()) {
            setWindowFlags(flags);
            show();  // new window flags hide the window; showing it again initialises it
            return;
        }
    }
    // The layout has placed the tabs and buttons; from here on the anchor
    // factors move them.
    if (layout()) {
        layout()->activate();
        layout()->setEnabled(false);
    }
    Init();
    // The buttons sit right-aligned in their box: the box stretches with
    // the width and moves with the height, so each button keeps its
    // distance to the bottom-right corner.
    if (auto* buttons = SheetButton(1) ? qobject_cast<QDialogButtonBox*>(SheetButton(1)->parentWidget()) : nullptr)
        AddItem(buttons, {0.0f, 1.0f, 1.0f, 1.0f}, QRectF(buttons->geometry()));
    // The tab control lays out the pages it frames: it stretches as they do.
    AddItem(Tabs(), {0.0f, 0.0f, 1.0f, 1.0f}, QRectF(Tabs()->geometry()));
}

void CResizePropertySheet::resizeEvent(QResizeEvent* event) {
    CMMCPropertySheet::resizeEvent(event);
    Layout();
}
