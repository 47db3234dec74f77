/*
 * Paints the label's text itself, with its own font and the stored alignment, while QLabel still
 * holds the text.
 */
#include "CHeader.h"

#include <QPainter>

CHeader::CHeader(QWidget* parent) : QLabel(parent) { setAutoFillBackground(false); }

void CHeader::SetAlignment(unsigned alignment) {
    m_drawFormat = alignment;
    update();
}

void CHeader::SetText(const QString& text) {
    setText(text);
    if (QWidget* parent = parentWidget()) {
        parent->update(geometry());
        parent->repaint(geometry());
    } else {
        repaint();
    }
}

void CHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = this->font();
    font.setPointSize(9);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    QRect rectangle = rect();
    const int textHeight = painter.fontMetrics().height();
    // QRect::bottom() is top + height - 1, hence the + 1: with height 40 and text height 16 the
    // top moves to (39 + 1 - 16 - 0) / 2 = 12. Text that is as high as the rectangle or higher
    // starts at its top.
    if (rectangle.height() > textHeight)
        rectangle.setTop(rectangle.top() + (rectangle.bottom() + 1 - textHeight - rectangle.top()) / 2);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (m_drawFormat == kCenter) alignment = Qt::AlignHCenter;
    if (m_drawFormat == kRight) alignment = Qt::AlignRight;
    painter.drawText(rectangle, static_cast<int>(alignment | Qt::AlignTop | Qt::TextSingleLine), text());
}
