#include "CResizePropertyPage.h"

#include <QResizeEvent>

CResizePropertyPage::CResizePropertyPage(int templateId, int captionId, uint32_t flags)
    : CSafePropertyPage(templateId, captionId), CResize(this, flags | NoGrip) {}

void CResizePropertyPage::showEvent(QShowEvent* event) {
    if (!IsInitialised()) OnInitDialog();
    CSafePropertyPage::showEvent(event);
}

void CResizePropertyPage::resizeEvent(QResizeEvent* event) {
    CSafePropertyPage::resizeEvent(event);
    Layout();
}
