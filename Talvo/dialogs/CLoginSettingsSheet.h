#pragma once
// The connection settings of the login dialog: page 401 (proxy, ports,
// update source) and page 402 (certificate checks), in this order.

#include "CLoginSettingsCom.h"
#include "CLoginSettingsSSL.h"

class CLoginSettingsSheet : public CMMCPropertySheet {
public:
    CLoginSettingsSheet(const QString& title, QWidget* parent);

    CLoginSettingsCom& Com() { return m_com; }
    CLoginSettingsSSL& SSL() { return m_ssl; }

private:
    CLoginSettingsCom m_com;
    CLoginSettingsSSL m_ssl;
};
