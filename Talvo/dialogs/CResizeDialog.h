#pragma once
// A dialog whose registered controls follow its size (CResize).

#include "CResize.h"

#include <QDialog>

class CResizeDialog : public QDialog, public CResize {
public:
    CResizeDialog(int templateId, QWidget* parent, uint32_t flags);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
