#pragma once
#include "mmc/IUnknown.h"

// Optional on a component: compares two result items for a sort.
// *pnResult is <0, 0 or >0; on entry it holds the column.
class IResultDataCompare : public IUnknown {
public:
    virtual HRESULT Compare(LPARAM lUserParam, MMC_COOKIE cookieA, MMC_COOKIE cookieB, int* pnResult) = 0;
};
