#pragma once
// The server-settings node (shown to users holding CONFIGURE_VEK): it has no
// children and no result list of its own. Selecting it fetches the server's
// own configuration, runs the settings dialog on it, sends back the sections
// that the restart rules cover and, when some of them changed, asks whether
// the server, the event manager or both are restarted.

#include "CHelperNode.h"

#include "DataTypes/CPluginConfigData.h"

#include <functional>

class CServerConnection;

class CEnterpriseConfigRootNode : public CHelperNode {
public:
    // What a comparison asks to restart; also the argument of RestartServer.
    enum RestartKind { kRestartNone = 100, kRestartServer = 0, kRestartEventManager = 1, kRestartAll = -1 };

    // The settings dialog of one editing cycle: shows `old` (the mirror list
    // and the defaults are the dialog's own additions) and on IDOK (1) fills
    // `edited` with what the pages wrote. Answers the button.
    using SettingsDialog = std::function<int(CManagementCenter* snapIn, CServerConnection& connection,
                                             const CPluginConfigData& old, CPluginConfigData& edited)>;
    // The dialog library sets it; without one the node says so.
    static void SetSettingsDialog(SettingsDialog dialog);

    explicit CEnterpriseConfigRootNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 170; }

    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    // Selecting runs one editing cycle; always S_OK.
    HRESULT OnShow(IConsole2* console, bool selecting) override;

    // Copies every section of `edited` that a restart rule covers into
    // `changes` and answers what its changes ask to restart.
    static RestartKind CollectChangedSections(const CPluginConfigData& old, const CPluginConfigData& edited,
                                              CPluginConfigData& changes);
    // Switching the automatic package synchronisation on starts a
    // synchronisation on every running update mirror.
    void StartGuxPackageSync(CServerConnection& connection, const CPluginConfigData& old,
                             const CPluginConfigData& edited);

private:
    void RunEditingCycle();
};
