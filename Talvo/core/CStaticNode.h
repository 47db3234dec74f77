#pragma once
// The console's root node: the console settings of the session (Talvo.ini),
// the login with its server connection and asynchronous channel, the rights
// of the logged-in user, the registry of nodes by server id, and the root's
// children, chosen by the user's rights when it is expanded after a login:
//   CONFIGURE_VEK  server settings      BROWSE_NETWORK  network root
//   SHOW_EVENTS    events               SHOW_REPORTS    reports root
//   MANAGE_USERS   user management      always          software repository
//                                                       and the root group

#include "CAsyncChangeRouter.h"
#include "CClientManager.h"
#include "CGroupInformationManager.h"
#include "CHelperNode.h"
#include "CIniConfigData.h"
#include "CServerAsyncConnection.h"
#include "CServerConnection.h"
#include "IAsyncChangeReceivers.h"

#include <memory>
#include <string>
#include <vector>

class CFrontendGuiPluginManager;
class CRootGroupNode;
class CSoftwareRepositoryNode;
class CUserManagementNode;
class CNetworkRootNode;
class CReportsRootNode;

class CStaticNode : public CHelperNode, public IAsyncChangeReceivers {
public:
    explicit CStaticNode(CManagementCenter* snapIn);
    ~CStaticNode() override;

    // Command ids of the root's menu.
    static constexpr long kConnectCommand = 32771;
    static constexpr long kSettingsCommand = 32772;
    // Starts the console's updater (CGuiUpdater).
    static constexpr long kUpdateCommand = 32773;
    int GetMenuID() const override { return 150; }

    // The login dialog of a host with a window: 1 logged in, 0 cancelled, -1
    // the login failed; settingsChanged when the dialog changed settings.
    using LoginDialogRunner = int (*)(CStaticNode& root, bool& settingsChanged);
    static void SetLoginDialogRunner(LoginDialogRunner runner);
    // The console settings sheet of a host with dialogs: IDOK or IDCANCEL.
    using SettingsSheetRunner = int (*)(CStaticNode& root);
    static void SetSettingsSheetRunner(SettingsSheetRunner runner);

    // The GUI plug-in host of a console with dialogs: made anew with the
    // connection each time the children are built after a login.
    using PluginHostFactory = std::shared_ptr<CFrontendGuiPluginManager> (*)(CServerConnection* connection);
    static void SetPluginHostFactory(PluginHostFactory factory);
    // Replaces the host by a new one (none without a factory).
    void CreatePluginHost();
    // Null without a login or without a console with dialogs.
    CFrontendGuiPluginManager* GetPluginHost() const { return m_pluginHost.get(); }
    // The host shared, for a dialog that must outlive a logoff.
    std::shared_ptr<CFrontendGuiPluginManager> SharePluginHost() const { return m_pluginHost; }

    // Loads Talvo.ini from the data directory; false when the data directory
    // cannot be made.
    bool LoadSettings();
    bool SaveSettings();
    CIniConfigData& Settings() { return m_settings; }

    // The data directory with a trailing "/": GUIDataPath of the console's
    // registry key, else $XDG_CONFIG_HOME/orlani-console/ (or
    // ~/.config/orlani-console/), which the log names. False only when no
    // directory can be named.
    bool GetGuiDataPath(std::wstring& path) const { return FindGuiDataPath(path); }
    static bool FindGuiDataPath(std::wstring& path);
    // The installation directory (GUIPath) with a trailing "/"; false when
    // the value is missing.
    static bool GetGuiPath(std::wstring& path);

    // Stores server and login name in the settings, makes the connection
    // from them and logs in; then the rights and the asynchronous channel.
    // False (after one box) when the input, the connection or the login
    // failed; the connection is released then.
    bool Login(const std::wstring& serverName, const std::wstring& loginName, const std::wstring& password);
    // Ends the asynchronous channel and the session; the children go.
    void Logoff();

    CServerConnection* GetServerConnection() const { return m_connection.get(); }
    CServerAsyncConnection* GetAsyncConnection() const { return m_async.get(); }
    const CUserPermissions& GetCurrentUserPermissions() const { return m_permissions; }
    CClientManager& GetClientManager() { return m_clients; }
    CRootGroupNode* GetRootGroupNode() const { return m_rootGroup; }
    CSoftwareRepositoryNode* GetSoftwareRepositoryNode() const { return m_repository; }
    CUserManagementNode* GetUserManagementNode() const { return m_users; }
    CNetworkRootNode* GetNetworkRootNode() const { return m_network; }
    CReportsRootNode* GetReportsRootNode() const { return m_reports; }
    // The open group-information windows of the session (none without a
    // connection).
    CGroupInformationManager* GetGroupInformationManager() const { return m_groupInformation.get(); }
    // The tree node of a server node id, found along the server's path from
    // the root (the nodes on the way are expanded); null when not found.
    CHelperNode* GotoNode(uint32_t nodeId);
    const std::wstring& GetSessionPassword() const { return m_sessionPassword; }
    void SetSessionPassword(const std::wstring& password) { m_sessionPassword = password; }
    // The children in tree order.
    std::vector<CHelperNode*> GetChildren() const;

    // Hands the changes of one asynchronous reply to the nodes.
    void DeliverChanges(const std::vector<CAsyncChangeRecord>& changes);

    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    // Shown, the root lists its children in the result pane.
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) override;
    HRESULT Command(long commandId, DATA_OBJECT_TYPES type) override;

    // IAsyncChangeReceivers
    void OnSoftwareChange(int32_t kind, uint32_t packageId) override;
    void OnReportChange(int32_t kind, uint32_t id, uint32_t templateId) override;
    void OnAccountChange(int32_t kind, uint32_t accountId) override;
    void RefreshRootViews() override;
    void RefreshGroupInformation() override;

private:
    // Makes the children for the user's rights and inserts them.
    void BuildChildren(HSCOPEITEM rootItem);
    void ClearChildren();
    HRESULT OnConnect();
    HRESULT OnSettings();
    HRESULT OnUpdate();
    bool ValidateLoginInput(const std::wstring& serverName, const std::wstring& loginName, std::wstring& error) const;

    CIniConfigData m_settings;
    std::unique_ptr<CServerConnection> m_connection;
    std::unique_ptr<CServerAsyncConnection> m_async;
    std::unique_ptr<CGroupInformationManager> m_groupInformation;
    std::shared_ptr<CFrontendGuiPluginManager> m_pluginHost;
    CUserPermissions m_permissions;
    CClientManager m_clients;
    CAsyncChangeRouter m_router;
    std::vector<std::unique_ptr<CHelperNode>> m_children;
    CRootGroupNode* m_rootGroup = nullptr;
    CSoftwareRepositoryNode* m_repository = nullptr;
    CUserManagementNode* m_users = nullptr;
    CNetworkRootNode* m_network = nullptr;
    CReportsRootNode* m_reports = nullptr;
    std::wstring m_sessionPassword;
    bool m_childrenBuilt = false;
};
