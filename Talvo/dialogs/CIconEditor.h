#pragma once
// Makes variants of one icon on its pixels: lighter (Brighten) or with
// another icon laid over it (Overlay). The working icon's colour and mask
// (its alpha) are kept apart as the icon's information; CreateIcon makes a
// new icon of them. Every pixel operation covers the size x size square.

#include "CIconHandle.h"

#include <QImage>
#include <QWidget>

class CIconEditor {
public:
    explicit CIconEditor(QWidget* window);
    CIconEditor(QWidget* window, const CIconHandle& icon);
    CIconEditor(QWidget* window, int systemIconId, int size);
    virtual ~CIconEditor();
    CIconEditor(const CIconEditor&) = delete;
    CIconEditor& operator=(const CIconEditor&) = delete;

    // Works on a copy of the icon (none: nothing held).
    void SetIcon(const CIconHandle& icon);
    // A predefined icon (IDI_APPLICATION 32512 to IDI_SHIELD 32518) at that
    // size; false for an id that names none.
    bool LoadSystemIcon(int iconId, int size);
    // Adds the amount to every colour channel, capped at 255 (and at 0).
    void Brighten(int amount);
    // Lays the icon over the working one: its pixels of the system's window
    // colour, or fully transparent ones, let the working icon show.
    void Overlay(const CIconHandle& overlay);
    // A new icon from the working colour and mask; none when nothing is held.
    CIconHandle CreateIcon() const;

    int GetSize() const { return m_size; }
    const QImage& ColourBitmap() const { return m_colour; }
    const QImage& MaskBitmap() const { return m_mask; }
    // The overlay's transparent colour: the system's window colour.
    static QRgb WindowColour();

private:
    void Free();
    void TakeInformation(const QImage& icon);

    QWidget* m_window;  // not owned
    CIconHandle m_icon;
    QImage m_colour;  // RGB32
    QImage m_mask;    // Alpha8: 255 opaque
    int m_size = 0;
};
