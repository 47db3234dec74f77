#include "CResizeDialog.h"

#include <QResizeEvent>

CResizeDialog::CResizeDialog(int templateId, QWidget* parent, uint32_t flags)
    : CMMCDialog(templateId, parent), CResize(this, flags) {}

void CResizeDialog::showEvent(QShowEvent* event) {
    if (!IsInitialised()) OnInitDialog();
    CMMCDialog::showEvent(event);
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
    CMMCDialog::resizeEvent(event);
    Layout();
}
