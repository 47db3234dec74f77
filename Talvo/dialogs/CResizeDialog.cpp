#include "CResizeDialog.h"

#include <QResizeEvent>

CResizeDialog::CResizeDialog(int templateId, QWidget* parent, uint32_t flags)
    : QDialog(parent), CResize(this, flags) {
    setObjectName(QString::number(templateId));
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}
