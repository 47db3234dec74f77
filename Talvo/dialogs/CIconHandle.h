#pragma once
// An icon of the console: one image shared by whoever holds the handle
// (equal handles are the same icon). Icon resources and image lists carry
// icons as COLORREF pixels with RGB(192, 192, 192) standing for a
// transparent pixel; here they are images with an alpha channel.

#include "mmc/MmcTypes.h"

#include <QImage>

#include <memory>

using CIconHandle = std::shared_ptr<QImage>;

inline constexpr uint32_t kIconTransparentColour = 0x00C0C0C0;  // RGB(192, 192, 192)

// An icon from the resource form; an empty or malformed bitmap gives none.
CIconHandle IconFromBitmap(const MmcBitmap& bitmap);
// The resource form of an icon.
MmcBitmap BitmapFromIcon(const QImage& icon);
// A copy of the icon (CopyIcon); none for none.
CIconHandle CopyIcon(const CIconHandle& icon);
