/*
 * Splits an icon into a colour image and an alpha mask, changes these pixel by pixel and joins
 * them again into a new icon. SetIcon or LoadSystemIcon has to succeed first: without a colour
 * image Brighten and Overlay do nothing and CreateIcon gives none. Changes add up over successive
 * calls, while the caller's icon stays untouched.
 */
#include "CIconEditor.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>

#include <algorithm>

namespace {

int Clamp(int value) { return std::clamp(value, 0, 255); }

}  // namespace

CIconEditor::CIconEditor(QWidget* window) : m_window(window) {}

CIconEditor::CIconEditor(QWidget* window, const CIconHandle& icon) : m_window(window) { SetIcon(icon); }

CIconEditor::CIconEditor(QWidget* window, int systemIconId, int size) : m_window(window) {
    LoadSystemIcon(systemIconId, size);
}

CIconEditor::~CIconEditor() { Free(); }

void CIconEditor::Free() {
    m_icon.reset();
    m_colour = QImage();
    m_mask = QImage();
}

void CIconEditor::TakeInformation(const QImage& icon) {
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    // RGB32 has no alpha of its own, so the transparency lives on in the mask alone.
    m_colour = argb.convertToFormat(QImage::Format_RGB32);
    m_mask = argb.convertToFormat(QImage::Format_Alpha8);
}

void CIconEditor::SetIcon(const CIconHandle& icon) {
    Free();
    if (!icon || icon->isNull()) return;
    m_icon = CopyIcon(icon);
    TakeInformation(*m_icon);
    m_size = m_colour.width();
}

bool CIconEditor::LoadSystemIcon(int iconId, int size) {
    Free();
    QStyle::StandardPixmap which;
    switch (iconId) {
    case 32512: which = QStyle::SP_DesktopIcon; break;            // IDI_APPLICATION
    case 32513: which = QStyle::SP_MessageBoxCritical; break;     // IDI_HAND
    case 32514: which = QStyle::SP_MessageBoxQuestion; break;     // IDI_QUESTION
    case 32515: which = QStyle::SP_MessageBoxWarning; break;      // IDI_EXCLAMATION
    case 32516: which = QStyle::SP_MessageBoxInformation; break;  // IDI_ASTERISK
    case 32517: which = QStyle::SP_ComputerIcon; break;           // IDI_WINLOGO
    case 32518: which = QStyle::SP_VistaShield; break;            // IDI_SHIELD
    default: return false;
    }
    if (size <= 0 || !QApplication::style()) return false;
    const QImage image = QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
    if (image.isNull()) return false;
    // The pixmap can come out smaller than asked for, so it is scaled to the exact square that
    // m_size promises.
    m_icon = std::make_shared<QImage>(image.scaled(size, size).convertToFormat(QImage::Format_ARGB32));
    TakeInformation(*m_icon);
    m_size = size;
    return true;
}

void CIconEditor::Brighten(int amount) {
    if (m_colour.isNull()) return;
    // m_size is the icon's width; the minimum keeps a non-square icon in bounds, so 32 x 16 is
    // worked on as 16 x 16.
    const int size = std::min({m_size, m_colour.width(), m_colour.height()});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb p = m_colour.pixel(x, y);
            // Without the clamp a channel would spill over: 200 + 80 gives 255, and 30 - 80 gives
            // 0.
            m_colour.setPixel(x, y, qRgb(Clamp(qRed(p) + amount), Clamp(qGreen(p) + amount), Clamp(qBlue(p) + amount)));
        }
}

QRgb CIconEditor::WindowColour() { return QApplication::palette().color(QPalette::Base).rgb(); }

void CIconEditor::Overlay(const CIconHandle& overlay) {
    if (m_colour.isNull() || !overlay || overlay->isNull()) return;
    const QImage over = overlay->convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = WindowColour() & 0x00FFFFFF;
    const int size = std::min({m_size, m_colour.width(), m_colour.height(), over.width(), over.height()});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb p = over.pixel(x, y);
            // The window colour is compared without alpha, so a pixel of that colour lets the
            // working icon show even where it is opaque.
            if (qAlpha(p) == 0 || (p & 0x00FFFFFF) == transparent) continue;
            m_colour.setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
            // The overlay's alpha replaces the mask's, which makes its pixels show even where the
            // working icon was transparent.
            m_mask.scanLine(y)[x] = static_cast<uchar>(qAlpha(p));
        }
}

CIconHandle CIconEditor::CreateIcon() const {
    if (m_colour.isNull()) return nullptr;
    // The converted image is opaque throughout; the loop then puts each pixel's alpha back from
    // the mask.
    auto icon = std::make_shared<QImage>(m_colour.convertToFormat(QImage::Format_ARGB32));
    for (int y = 0; y < icon->height(); ++y)
        for (int x = 0; x < icon->width(); ++x) {
            const QRgb p = icon->pixel(x, y);
            icon->setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), m_mask.constScanLine(y)[x]));
        }
    return icon;
}
