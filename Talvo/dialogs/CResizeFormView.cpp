#include "CResizeFormView.h"

#include <QResizeEvent>

CResizeFormView::CResizeFormView(int templateId, uint32_t flags, QWidget* parent)
    : QWidget(parent), CResize(this, flags | NoGrip), m_templateId(templateId) {
    setObjectName(QString::number(templateId));
}

void CResizeFormView::OnInitialUpdate() {
    // The form's size is its template's: the frame grows or shrinks so that
    // its client area holds the form exactly.
    const QSize form = size();
    if (QWidget* frame = parentWidget()) {
        const QMargins margins = frame->contentsMargins();
        frame->resize(pos().x() + form.width() + margins.right(), pos().y() + form.height() + margins.bottom());
        resize(form);
    }
    Init();
}

void CResizeFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}
