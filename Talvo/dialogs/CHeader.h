#pragma once
// A static text drawn as a bold 9-point header, vertically centred in its
// rectangle, over the parent's background. A changed text wipes the old one
// from the parent before the new one is drawn.

#include <QLabel>

class CHeader : public QLabel {
public:
    static constexpr unsigned kLeft = 0;    // DT_LEFT
    static constexpr unsigned kCenter = 1;  // DT_CENTER
    static constexpr unsigned kRight = 2;   // DT_RIGHT

    explicit CHeader(QWidget* parent = nullptr);

    // 0 left, 1 centred, 2 right; any other value is kept as it is (and
    // drawn left-aligned).
    void SetAlignment(unsigned alignment);
    unsigned GetDrawFormat() const { return m_drawFormat; }
    // Sets the text and repaints the part of the parent under the control.
    void SetText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_drawFormat = kLeft;
};
