#include "CEnterpriseSettingsDlg.h"

#include "CCfgEvhostDlg.h"
#include "CCfgGeneralDlg.h"
#include "CCfgSrvCommDlg.h"
#include "CCfgSrvGenDlg.h"
#include "CCfgUpdateDlg.h"
#include "CConsoleResources.h"
#include "CServerConnection.h"
#include "ConsoleRecords.h"
#include "ModalWindow.h"
#include "ServerSettingsMessageIds.h"

#include "CfgPageKit/CDlgPageInfoArray.h"
#include "CfgPageKit/CSettingsMainDlg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct DefaultValue {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};
// The values the dialog assumes for keys the server's configuration lacks.
constexpr DefaultValue kDefaults[] = {
    {L"communication", L"use_proxy", L"false"},
    {L"communication", L"proxy_use_auth", L"false"},
    {L"communication", L"smtp_login_required", L"false"},
    {L"server.communication", L"update_hostname_from_agent", L"true"},
    {L"server.communication", L"use_agent_hostname_as_displayname", L"false"},
    {L"server.communication", L"use_agent_hostname", L"false"},
    {L"soap", L"ssl_use_clientauth", L"false"},
    {L"server.general", L"enable_pull_sync", L"false"},
    {L"server.general", L"minimize_refresh", L"false"},
    {L"server.general", L"gux_automatic_package_sync", L"true"},
    {L"server.general", L"autoremove_errorstates_enable", L"false"},
    {L"server.general", L"autoremove_errorstates_maxage", L"604800"},
    {L"evhost.general", L"max_event_age", L"2592000"},
    {L"evhost.general", L"drop_old_events", L"false"},
    {L"gux.communication", L"http_server_ip", L"0.0.0.0"},
    {L"gux.communication", L"http_server_port", L"8080"},
    {L"gux.communication", L"http_server_port_test", L"7100"},
    {L"gux.communication", L"http_server_max_connections", L"1000"},
    {L"gux.communication", L"override_server_list", L"false"},
    {L"gux.update", L"automatic_mode", L"true"},
    {L"gux.smtp", L"smtp_enable", L"false"},
    {L"gux.smtp", L"smtp_level", L"error"},
};

// Pages without a parent entry of their own (0: top level).
constexpr int kGroupNumber = 101;

std::wstring ResourceString(int id) { return CConsoleResources::Instance().LoadString(id); }

}  // namespace

CEnterpriseSettingsDlg::CEnterpriseSettingsDlg(CManagementCenter* snapIn, CServerConnection* connection,
                                               QWidget* parent)
    : m_snapIn(snapIn), m_connection(connection), m_parent(parent) {
    CreateMainDialog();
}

CEnterpriseSettingsDlg::~CEnterpriseSettingsDlg() = default;

void CEnterpriseSettingsDlg::CreateMainDialog() {
    InitCfgPageKit();
    const std::wstring title = ResourceString(MSG_SETTINGS_DIALOG_TITLE);
    m_mainDialog = std::make_unique<CSettingsMainDlg>(nullptr, true, 2, m_parent);
    m_mainDialog->SetTitle(title);
    BuildPages();
}

void CEnterpriseSettingsDlg::BuildPages() {
    auto list = std::make_unique<CDlgPageInfoArray>();
    auto* mail = new CCfgGeneralDlg();
    mail->SetPageIcon(101);
    mail->SetDataSectionName(L"communication");
    CreateCfgPageInfo(*list, mail, ResourceString(MSG_SETTINGS_PAGE_MAIL));

    CreateCfgPageInfo(*list, ResourceString(MSG_SETTINGS_PAGE_SERVER), kGroupNumber);
    PKvCDlgPageInfo server = list->GetAt(list->GetSize() - 1);

    auto* general = new CCfgSrvGenDlg();
    general->SetPageIcon(348);
    general->SetDataSectionName(L"server.gen");
    CreateCfgPageInfo(*list, general, ResourceString(MSG_SETTINGS_PAGE_SERVER_GENERAL), server);

    auto* hostNames = new CCfgSrvCommDlg();
    hostNames->SetPageIcon(348);
    hostNames->SetDataSectionName(L"server.comm");
    CreateCfgPageInfo(*list, hostNames, ResourceString(MSG_SETTINGS_PAGE_SERVER_HOST_NAMES), server);

    auto* events = new CCfgEvhostDlg();
    events->SetPageIcon(327);
    events->SetDataSectionName(L"evhost");
    CreateCfgPageInfo(*list, events, ResourceString(MSG_SETTINGS_PAGE_EVENT_MANAGER));

    auto* mirror = new CCfgUpdateDlg();
    mirror->SetPageIcon(348);
    CreateCfgPageInfo(*list, mirror, ResourceString(MSG_SETTINGS_PAGE_UPDATE_MIRROR));

    m_mainDialog->SetDlgPageInfoArray(std::move(list));
}

void CEnterpriseSettingsDlg::SetConfiguration(const CPluginConfigData& configuration) {
    m_configuration = configuration;
    AddGuxServerList();
}

void CEnterpriseSettingsDlg::FillDefaults() {
    for (const DefaultValue& entry : kDefaults) m_configuration[entry.section].try_emplace(entry.key, entry.value);
}

void CEnterpriseSettingsDlg::AddGuxServerList() {
    if (!m_connection) return;
    CAutomaticUpdateModeRecord rootSettings;
    std::vector<std::wstring> mirrors;
    std::wstring defaultMirror;
    // A failed call has been reported by the connection; the list stays out.
    if (!m_connection->GetAutomaticUpdateModeNodeSettings(0, rootSettings)) return;
    if (!m_connection->GetGuxs(mirrors)) return;
    if (!m_connection->GetVekDefaultGux(defaultMirror)) return;
    if (mirrors.empty()) return;
    const std::wstring selected = ResourceString(MSG_SETTINGS_MIRROR_SELECTED);
    const std::wstring other = ResourceString(MSG_SETTINGS_MIRROR_NOT_SELECTED);
    std::wstring text;
    for (const std::wstring& name : mirrors) {
        const bool isSelected = std::find(rootSettings.serverNames.begin(), rootSettings.serverNames.end(), name) !=
                                rootSettings.serverNames.end();
        text += name + L" " + (isSelected ? selected : other) + L",";
    }
    m_configuration[L"guxtemp.section"][L"gux_server_list"] = text;
}

int CEnterpriseSettingsDlg::DoModal() {
    m_mainDialog->setConfiguration(m_configuration, CPluginConfigData());
    void* const previous = GetCurrentModalWnd();
    SetCurrentModalWnd(m_mainDialog.get());
    const int button = m_mainDialog->DoModal();
    SetCurrentModalWnd(previous);
    return button;
}

bool CEnterpriseSettingsDlg::GetConfiguration(CPluginConfigData& configuration) const {
    return m_mainDialog->getConfiguration(configuration);
}

int CEnterpriseSettingsDlg::Run(CManagementCenter* snapIn, CServerConnection& connection, const CPluginConfigData& old,
                                CPluginConfigData& edited) {
    CEnterpriseSettingsDlg dialog(snapIn, &connection, static_cast<QWidget*>(GetDialogParentWnd()));
    dialog.SetConfiguration(old);
    dialog.FillDefaults();
    const int button = dialog.DoModal();
    if (button != 1) return button;
    return dialog.GetConfiguration(edited) ? button : 2;
}
