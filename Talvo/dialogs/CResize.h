#pragma once
// Makes a dialog-like window resizable: each registered control keeps four
// anchor factors (how much of the width change moves its left edge, of the
// height change its top edge, of the width change its right edge, of the
// height change its bottom edge) and a rectangle in floating point, so that
// fractional factors do not gather rounding errors; every size change moves
// and stretches the controls by those factors.
//
// Flags: 0x01 no size grip, 0x02 fixed width, 0x04 fixed height, 0x08 no
// minimum size from the initial size, 0x10 (clip children; nothing to do
// here), 0x20 (transparent group boxes; Qt's group boxes paint none), 0x40
// hidden controls are not shown by a layout.

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QSizeGrip;

class CResize {
public:
    static constexpr uint32_t NoGrip = 0x01;
    static constexpr uint32_t FixedWidth = 0x02;
    static constexpr uint32_t FixedHeight = 0x04;
    static constexpr uint32_t NoMinimum = 0x08;
    static constexpr uint32_t SkipHidden = 0x40;
    static constexpr int kGripId = 32767;

    CResize(QWidget* owner, uint32_t flags) : m_owner(owner), m_flags(flags) {}
    virtual ~CResize();

    // The control of that id (its object name); a second registration adds
    // its factors to the first one's.
    void AddItem(int controlId, const std::array<float, 4>& factors);
    void AddItem(int controlId, float left, float top, float right, float bottom) {
        AddItem(controlId, {left, top, right, bottom});
    }
    // A window with a given rectangle of the owner's client area.
    void AddItem(QWidget* window, const std::array<float, 4>& factors, const QRectF& rectangle);

    // After the owner's own initialisation: its size, the minimum size and
    // the size grip. Runs once; a second call does nothing.
    void Init();
    bool IsInitialised() const { return m_initialised; }
    // On every size change.
    void Layout();
    // The owner's tracking limits from the flags and sizes.
    void ApplyMinMax();

    struct Item {
        QPointer<QWidget> window;
        int controlId = 0;
        std::array<float, 4> factors{};
        QRectF rectangle;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    QWidget* m_owner;
    uint32_t m_flags;
    std::vector<Item> m_items;
    QSize m_size;
    QSize m_minimum;
    QSizeGrip* m_grip = nullptr;
    bool m_initialised = false;
};
