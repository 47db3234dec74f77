#pragma once
// A console dialog whose registered controls follow its size (CResize).
// OnInitDialog runs when it is first shown (unless Init ran before);
// derived dialogs register their controls there after the base.

#include "CMMCDialogs.h"
#include "CResize.h"

class CResizeDialog : public CMMCDialog, public CResize {
public:
    CResizeDialog(int templateId, QWidget* parent, uint32_t flags);

protected:
    virtual void OnInitDialog() { Init(); }
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
