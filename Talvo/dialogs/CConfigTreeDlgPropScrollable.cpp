#include "CConfigTreeDlgPropScrollable.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

int ConfigPageScroll::LineStep() const { return std::max(5, Maximum() / 20); }

int ConfigPageScroll::PageStep() const { return std::max(5, Maximum() / 10); }

int ConfigPageScroll::Clamp(int position) const { return std::clamp(position, 0, Maximum()); }

CConfigTreeDlgPropScrollable::CConfigTreeDlgPropScrollable(int templateId, ConsoleNodeConfigRecord* data,
                                                           QWidget* parent)
    : CConfigTreeDlgPropBase(templateId, data, parent),
      m_content(new QWidget(this)),
      m_bar(new QScrollBar(Qt::Vertical, this)) {
    m_bar->hide();
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        // The bar's own page step is the thumb's size; a page here is a
        // tenth of the range.
        const ConfigPageScroll scroll = Scroll();
        if (action == QAbstractSlider::SliderPageStepAdd)
            m_bar->setSliderPosition(scroll.Clamp(m_position + scroll.PageStep()));
        if (action == QAbstractSlider::SliderPageStepSub)
            m_bar->setSliderPosition(scroll.Clamp(m_position - scroll.PageStep()));
    });
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_position) ScrollTo(value);
    });
}

void CConfigTreeDlgPropScrollable::InitScrolling() {
    m_contentHeight = height();
    UpdateScrolling();
}

int CConfigTreeDlgPropScrollable::ClientWidth() const {
    return m_bar->isHidden() ? width() : width() - m_bar->sizeHint().width();
}

void CConfigTreeDlgPropScrollable::UpdateScrolling() {
    const ConfigPageScroll scroll = Scroll();
    m_position = 0;
    m_bar->setVisible(scroll.CanScroll());
    m_bar->setRange(0, scroll.Maximum());
    m_bar->setPageStep(std::max(1, height()));
    m_bar->setSingleStep(scroll.LineStep());
    m_bar->setValue(0);
    m_bar->setGeometry(width() - m_bar->sizeHint().width(), 0, m_bar->sizeHint().width(), height());
    m_content->setGeometry(0, 0, ClientWidth(), std::max(m_contentHeight, height()));
    if (scroll.CanScroll())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CConfigTreeDlgPropScrollable::ScrollTo(int position) {
    m_position = Scroll().Clamp(position);
    m_content->move(0, -m_position);
    if (m_bar->value() != m_position) m_bar->setValue(m_position);
}

void CConfigTreeDlgPropScrollable::ScrollIntoView(QWidget* control) {
    if (!control) return;
    ScrollTo(Scroll().IntoView(control->mapTo(m_content, QPoint(0, 0)).y()));
}

void CConfigTreeDlgPropScrollable::resizeEvent(QResizeEvent* event) {
    CConfigTreeDlgPropBase::resizeEvent(event);
    if (m_contentHeight > 0) UpdateScrolling();
    OnSizeChanged();
}

void CConfigTreeDlgPropScrollable::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || !Scroll().CanScroll()) {
        event->ignore();
        return;
    }
    ScrollTo(m_position - notches * Scroll().LineStep());
    event->accept();
}

void CConfigTreeDlgPropScrollable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Scroll().CanScroll()) {
        CConfigTreeDlgPropBase::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStartY = static_cast<int>(event->position().y());
    m_dragStartPosition = m_position;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void CConfigTreeDlgPropScrollable::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        CConfigTreeDlgPropBase::mouseMoveEvent(event);
        return;
    }
    // Moving the mouse up scrolls down by as many pixels.
    ScrollTo(m_dragStartPosition + (m_dragStartY - static_cast<int>(event->position().y())));
    event->accept();
}

void CConfigTreeDlgPropScrollable::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        CConfigTreeDlgPropBase::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (Scroll().CanScroll())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    event->accept();
}
