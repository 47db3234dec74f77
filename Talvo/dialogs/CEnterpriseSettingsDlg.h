#pragma once
// The server settings dialog: a host dialog of configuration pages with the
// mail, server (general and agent host names), event manager and update
// mirror pages. It completes the server's configuration with the default of
// every key it lacks and with the list of update mirrors the update page
// chooses from, runs the pages on it and hands back what they wrote.
//
//     CEnterpriseSettingsDlg dialog(snapIn, &connection);
//     dialog.SetConfiguration(old);
//     dialog.FillDefaults();
//     if (dialog.DoModal() == IDOK) dialog.GetConfiguration(edited);

#include "DataTypes/CPluginConfigData.h"

#include <memory>

class CManagementCenter;
class CServerConnection;
class CSettingsMainDlg;
class QWidget;

class CEnterpriseSettingsDlg {
public:
    // The connection may be null: then no mirror list is added.
    CEnterpriseSettingsDlg(CManagementCenter* snapIn, CServerConnection* connection, QWidget* parent = nullptr);
    ~CEnterpriseSettingsDlg();
    CEnterpriseSettingsDlg(const CEnterpriseSettingsDlg&) = delete;
    CEnterpriseSettingsDlg& operator=(const CEnterpriseSettingsDlg&) = delete;

    // Copies the configuration and adds the update-mirror list.
    void SetConfiguration(const CPluginConfigData& configuration);
    // Adds every missing section and key of the default table; present
    // keys keep their values, also empty ones.
    void FillDefaults();
    // Hands the configuration to the pages and runs the dialog: IDOK (1)
    // once every page stored its data, else IDCANCEL (2).
    int DoModal();
    // What the pages wrote; false before the pages stored their data.
    bool GetConfiguration(CPluginConfigData& configuration) const;

    const CPluginConfigData& Configuration() const { return m_configuration; }
    CSettingsMainDlg* MainDialog() const { return m_mainDialog.get(); }

    // One editing cycle of the server settings node: the dialog over the
    // configuration; the button, and on IDOK the edited configuration.
    static int Run(CManagementCenter* snapIn, CServerConnection& connection, const CPluginConfigData& old,
                   CPluginConfigData& edited);

private:
    void CreateMainDialog();
    void BuildPages();
    void AddGuxServerList();

    std::unique_ptr<CSettingsMainDlg> m_mainDialog;
    CManagementCenter* m_snapIn;
    CPluginConfigData m_configuration;
    CServerConnection* m_connection;
    QWidget* m_parent;
};
