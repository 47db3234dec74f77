#include "CAgentSettingsDlg.h"

#include <QDialogButtonBox>

CAgentSettingsDlg::CAgentSettingsDlg() : CSettingsMainDlg(nullptr, false, 0, nullptr) {
    // A plain widget that the console places into its own window.
    setWindowFlags(Qt::Widget);
    for (QDialogButtonBox* buttons : findChildren<QDialogButtonBox*>()) buttons->hide();
}

void CAgentSettingsDlg::setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own) {
    CSettingsMainDlg::setConfiguration(base, own);
}

bool CAgentSettingsDlg::getConfiguration(CPluginConfigData& result) {
    return OnOK() && CSettingsMainDlg::getConfiguration(result);
}
