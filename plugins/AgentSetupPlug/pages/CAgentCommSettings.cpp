#include "CAgentCommSettings.h"

#include "AgentSetupMessageBox.h"
#include "AgentSetupStrings.h"
#include "ConfigValue.h"

#include "CfgPageKit/CSettingsMainDlg.h"
#include "CfgPageKit/CUrlValidateEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cwctype>

namespace {

bool IsTrue(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower == L"true";
}

const wchar_t* Flag(bool set) { return set ? L"true" : L"false"; }

template <class T>
T* Named(T* control, int id) {
    control->setObjectName(QString::number(id));
    control->setToolTip(QString::fromStdWString(AgentSetupString(id)));
    return control;
}

}  // namespace

CAgentCommSettings::CAgentCommSettings(CSettingsMainDlg* settings, QWidget* parent)
    : CCfgPageBaseDlg(130, parent), m_settings(settings) {
    auto* layout = new QVBoxLayout(this);
    auto* addresses = new QFormLayout();
    m_evhostUri = Named(new CUrlValidateEdit(this), 1021);
    m_serverUri = Named(new CUrlValidateEdit(this), 1022);
    m_updateUri = Named(new CUrlValidateEdit(this), 1023);
    addresses->addRow(QStringLiteral("Ereignisdienst"), m_evhostUri);
    addresses->addRow(QStringLiteral("Server"), m_serverUri);
    addresses->addRow(QStringLiteral("Aktualisierung"), m_updateUri);
    layout->addLayout(addresses);
    m_authenticate = Named(new QCheckBox(QStringLiteral("Server Authentifizierung anfordern"), this), 1016);
    m_checkCommonName = Named(new QCheckBox(QStringLiteral("Common Name (Servername) validieren"), this), 1024);
    layout->addWidget(m_authenticate);
    layout->addWidget(m_checkCommonName);
    layout->addStretch(1);
    connect(m_authenticate, &QCheckBox::clicked, this, [this] { OnAuthenticationClicked(); });
    m_checkCommonName->setEnabled(false);
}

std::wstring CAgentCommSettings::LoadResString(int id) { return AgentSetupString(id); }

bool CAgentCommSettings::ReadData(CPluginConfigData& configuration) {
    m_evhostUri->setText(QString::fromStdWString(ConfigValue(configuration, L"soap", L"evhost_uri")));
    m_serverUri->setText(QString::fromStdWString(ConfigValue(configuration, L"soap", L"server_uri")));
    m_updateUri->setText(QString::fromStdWString(ConfigValue(configuration, L"communication", L"update_uri")));
    m_authenticate->setChecked(IsTrue(ConfigValue(configuration, L"communication", L"ssl_server_auth_enable")));
    m_checkCommonName->setChecked(
        IsTrue(ConfigValue(configuration, L"communication", L"ssl_server_auth_cn_check_enable")));
    m_checkCommonName->setEnabled(m_enabled && m_authenticate->isChecked());
    return true;
}

bool CAgentCommSettings::WriteData(CPluginConfigData& configuration) {
    configuration[L"soap"][L"evhost_uri"] = m_evhostUri->text().toStdWString();
    configuration[L"soap"][L"server_uri"] = m_serverUri->text().toStdWString();
    configuration[L"communication"][L"update_uri"] = m_updateUri->text().toStdWString();
    configuration[L"communication"][L"ssl_server_auth_enable"] = Flag(m_authenticate->isChecked());
    configuration[L"communication"][L"ssl_server_auth_cn_check_enable"] = Flag(m_checkCommonName->isChecked());
    return true;
}

bool CAgentCommSettings::ValidateData() {
    for (CUrlValidateEdit* edit : {m_evhostUri, m_serverUri, m_updateUri}) {
        if (edit->IsValid()) continue;
        // No update address is the agent's own default and what a server
        // without an update source hands out: the agent then downloads no
        // packages, and the other settings can still be sent.
        if (edit == m_updateUri && edit->text().trimmed().isEmpty()) continue;
        ShowAgentSetupWarning(this, AgentSetupString(IDS_INVALID_ADDRESS));
        edit->setFocus();
        return false;
    }
    return true;
}

void CAgentCommSettings::EnDisableChilds(bool enable) {
    m_enabled = enable;
    for (QWidget* control : std::initializer_list<QWidget*>{m_evhostUri, m_serverUri, m_updateUri, m_authenticate})
        control->setEnabled(enable);
    m_checkCommonName->setEnabled(enable && m_authenticate->isChecked());
}

void CAgentCommSettings::OnAuthenticationClicked() {
    const bool checked = m_authenticate->isChecked();
    if (checked) ShowAgentSetupWarning(this, AgentSetupString(IDS_COMM_SSL_WARNING));
    // The dialog's data as loaded, not what the general page shows now.
    if (m_settings && ConfigValue(m_settings->GetCfgData(), L"agent.general", L"use_pull_mode") == L"false")
        ShowAgentSetupWarning(this, AgentSetupString(IDS_COMM_PULL_HINT));
    m_checkCommonName->setEnabled(m_enabled && checked);
}
