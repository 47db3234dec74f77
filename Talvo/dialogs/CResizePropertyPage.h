#pragma once
// A console page whose registered controls follow its size (CResize); it
// never has a size grip. OnInitDialog runs when the page is first shown;
// derived pages register their controls there after the base.

#include "CMMCDialogs.h"
#include "CResize.h"

class CResizePropertyPage : public CSafePropertyPage, public CResize {
public:
    explicit CResizePropertyPage(int templateId = 0, int captionId = 0, uint32_t flags = 0);

protected:
    virtual void OnInitDialog() { Init(); }
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
