/*
 * Moves and stretches a window's controls as the window changes size. Init records the starting
 * size, and each Layout spreads the growth since the last one over the items by their four edge
 * factors: 0 keeps an edge in place, 1 moves it by the full change.
 */
#include "CResize.h"

#include <QSizeGrip>

CResize::~CResize() = default;

void CResize::AddItem(int controlId, const std::array<float, 4>& factors) {
    // Adding a control number again sums the factors instead of making a second item.
    for (Item& item : m_items)
        if (item.controlId == controlId) {
            for (size_t i = 0; i < 4; ++i) item.factors[i] += factors[i];
            return;
        }
    Item item;
    item.controlId = controlId;
    item.factors = factors;
    item.window = m_owner->findChild<QWidget*>(QString::number(controlId));
    if (item.window) item.rectangle = QRectF(item.window->geometry());
    m_items.push_back(item);
}

void CResize::AddItem(QWidget* window, const std::array<float, 4>& factors, const QRectF& rectangle) {
    Item item;
    item.window = window;
    item.factors = factors;
    item.rectangle = rectangle;
    m_items.push_back(item);
}

void CResize::Init() {
    if (m_initialised) return;
    m_initialised = true;
    m_size = m_owner->size();
    if (!(m_flags & NoMinimum)) m_minimum = m_size;
    if (!(m_flags & NoGrip)) {
        m_grip = new QSizeGrip(m_owner);
        // AddItem finds the grip by this name and records its geometry, so naming and placing come
        // first.
        m_grip->setObjectName(QString::number(kGripId));
        m_grip->resize(16, 16);
        m_grip->move(m_owner->width() - 16, m_owner->height() - 16);
        m_grip->raise();
        m_grip->show();
        AddItem(kGripId, {1.0f, 1.0f, 1.0f, 1.0f});
    }
    ApplyMinMax();
}

void CResize::Layout() {
    if (m_items.empty() || !m_size.isValid()) return;
    const QSize size = m_owner->size();
    const float dx = static_cast<float>(size.width() - m_size.width());
    const float dy = static_cast<float>(size.height() - m_size.height());
    for (Item& item : m_items) {
        QRectF& r = item.rectangle;
        // The rectangle keeps fractions that the integer geometry drops: a factor of 0.5 and two
        // steps of 1 pixel add up to a full pixel. Skipped hidden items are tracked too.
        r.setCoords(r.left() + item.factors[0] * dx, r.top() + item.factors[1] * dy, r.right() + item.factors[2] * dx,
                    r.bottom() + item.factors[3] * dy);
        if (!item.window) continue;
        if ((m_flags & SkipHidden) && item.window->isHidden()) continue;
        item.window->setGeometry(static_cast<int>(r.left()), static_cast<int>(r.top()),
                                 static_cast<int>(r.right() - r.left()), static_cast<int>(r.bottom() - r.top()));
        item.window->show();
    }
    m_size = size;
}

void CResize::ApplyMinMax() {
    if (m_minimum.isValid() && !m_minimum.isEmpty()) m_owner->setMinimumSize(m_minimum);
    if (m_size.isValid()) {
        if (m_flags & FixedWidth) m_owner->setMaximumWidth(m_size.width());
        if (m_flags & FixedHeight) m_owner->setMaximumHeight(m_size.height());
    }
}
