#pragma once
#include "mmc/IUnknown.h"

// The images of the scope tree or of a result list. A strip holds square
// images side by side (height = width of one image); nStartLoc is the index
// of its first image; pixels equal to the mask colour are transparent.
class IImageList : public IUnknown {
public:
    virtual HRESULT ImageListSetIcon(const MmcBitmap& icon, long nLoc) = 0;
    virtual HRESULT ImageListSetStrip(const MmcBitmap& small16, const MmcBitmap& large32, long nStartLoc,
                                      uint32_t cMask) = 0;
};
