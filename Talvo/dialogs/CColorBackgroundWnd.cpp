#include "CColorBackgroundWnd.h"

#include <QPainter>

namespace {

QWidget* FindControl(QWidget* dialog, int controlId) { return dialog->findChild<QWidget*>(QString::number(controlId)); }

// The control's rectangle in the coordinates of the widget "in".
QRect RectangleIn(QWidget* control, QWidget* in) { return QRect(control->mapTo(in, QPoint(0, 0)), control->size()); }

}  // namespace

CColorBackgroundWnd::CColorBackgroundWnd() : QWidget(nullptr) {}

bool CColorBackgroundWnd::CreateAroundControl(QWidget* dialog, int controlId) {
    if (!dialog) return false;
    QWidget* control = FindControl(dialog, controlId);
    if (!control || !control->parentWidget()) return false;
    QWidget* parent = control->parentWidget();
    setParent(parent);
    setGeometry(RectangleIn(control, parent).adjusted(-2, -2, 2, 2));
    lower();
    show();
    return true;
}

bool CColorBackgroundWnd::CreateAroundControls(QWidget* dialog, const std::vector<int>& controlIds) {
    if (!dialog || controlIds.empty()) return false;
    QRect united;
    for (int id : controlIds) {
        QWidget* control = FindControl(dialog, id);
        if (!control) return false;
        united = united.isNull() ? RectangleIn(control, dialog) : united.united(RectangleIn(control, dialog));
    }
    setParent(dialog);
    setGeometry(united.adjusted(-2, -2, 2, 2));
    lower();
    show();
    return true;
}

void CColorBackgroundWnd::SetHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    update();
}

void CColorBackgroundWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), face);
    QPen pen(m_highlighted ? palette().color(QPalette::WindowText) : face);
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(face);
    // The 2-pixel pen centred on the line from (1, 1) to (width, height)
    // covers the outer two pixels on every side.
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}
