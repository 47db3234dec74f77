#pragma once
// The communication page of the agent's configuration (dialog 130): the
// addresses of the event manager, the server and the update source, and
// the server authentication over SSL. It names its sections itself.

#include "CfgPageKit/CCfgPageBaseDlg.h"

class CSettingsMainDlg;
class CUrlValidateEdit;
class QCheckBox;

class CAgentCommSettings : public CCfgPageBaseDlg {
public:
    // settings: the dialog whose current data the page consults (not owned;
    // may be null).
    explicit CAgentCommSettings(CSettingsMainDlg* settings, QWidget* parent = nullptr);

    bool ReadData(CPluginConfigData& configuration) override;
    bool WriteData(CPluginConfigData& configuration) override;
    bool ValidateData() override;
    void EnDisableChilds(bool enable) override;
    std::wstring LoadResString(int id) override;

private:
    // Check box 1016 clicked: the warnings, then 1024 follows.
    void OnAuthenticationClicked();

    CSettingsMainDlg* m_settings;
    CUrlValidateEdit* m_evhostUri;
    CUrlValidateEdit* m_serverUri;
    CUrlValidateEdit* m_updateUri;
    QCheckBox* m_authenticate;
    QCheckBox* m_checkCommonName;
    bool m_enabled = true;
};
