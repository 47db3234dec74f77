/*
 * Converts icons between the COLORREF pixel form and images with alpha. The way there and back is
 * not lossless: partly transparent pixels become opaque, and an opaque pixel of exactly the
 * reserved grey comes back transparent.
 */
#include "CIconHandle.h"

// The pixel count must match the dimensions, 256 for 16 x 16, since the loop reads every position.
CIconHandle IconFromBitmap(const MmcBitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
        return nullptr;
    auto image = std::make_shared<QImage>(bitmap.width, bitmap.height, QImage::Format_ARGB32);
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const uint32_t c = bitmap.At(x, y) & 0x00FFFFFF;
            // A COLORREF has red in its lowest byte where QRgb has blue, so the channels are taken
            // apart: 0x000000FF is pure red.
            const int red = static_cast<int>(c & 0xFF), green = static_cast<int>((c >> 8) & 0xFF),
                      blue = static_cast<int>((c >> 16) & 0xFF);
            image->setPixel(x, y, c == kIconTransparentColour ? qRgba(0, 0, 0, 0) : qRgb(red, green, blue));
        }
    return image;
}

MmcBitmap BitmapFromIcon(const QImage& icon) {
    const QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    MmcBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.pixels.reserve(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bitmap.pixels.push_back(qAlpha(p) == 0 ? kIconTransparentColour
                                                   : RGB(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)),
                                                         static_cast<uint8_t>(qBlue(p))));
        }
    return bitmap;
}

// QImage::copy() makes a deep copy, so changing one icon leaves the other as it was.
CIconHandle CopyIcon(const CIconHandle& icon) { return icon ? std::make_shared<QImage>(icon->copy()) : nullptr; }
