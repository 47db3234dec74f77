/*
 * Hands both member pages to the base sheet; the call order fixes their tab indexes, 0 and 1.
 */
#include "CLoginSettingsSheet.h"

CLoginSettingsSheet::CLoginSettingsSheet(const QString& title, QWidget* parent) : CMMCPropertySheet(title, parent) {
    AddPage(&m_com);
    AddPage(&m_ssl);
}
