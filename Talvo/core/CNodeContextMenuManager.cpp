#include "CNodeContextMenuManager.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "PluginHostMessageIds.h"

#include "DataTypes/CConfigTree.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

namespace {

CNodeContextMenuManager::ProductCommandRunner g_productCommandRunner = nullptr;

}  // namespace

CNodeContextMenuManager::CNodeContextMenuManager(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind,
                                                 bool virtualGroupMember)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_iconKind(iconKind), m_virtualGroupMember(virtualGroupMember) {}

CServerConnection* CNodeContextMenuManager::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CNodeContextMenuManager::AddMenuItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds) {
    m_productCommands.clear();
    HRESULT result = AddAutomaticUpdateItems(placeholder, nodeIds);
    if (SUCCEEDED(result)) result = AddProductCommandItems(placeholder, nodeIds);
    return result;
}

HRESULT CNodeContextMenuManager::AddAutomaticUpdateItems(CMenuPlaceholder& placeholder,
                                                         const std::vector<uint32_t>& nodeIds) {
    m_autoUpdateRead = false;
    m_autoUpdate = CAutomaticUpdateModeRecord();
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return S_OK;
    CAutomaticUpdateModeRecord settings;
    if (!connection->GetAutomaticUpdateModeNodeSettings(m_nodeId, settings)) return S_OK;
    m_autoUpdate = settings;
    m_autoUpdateRead = true;

    const auto checked = [](bool on) { return on ? MF_CHECKED : 0L; };
    HRESULT result = placeholder.AddItem(kInheritCommand, FormatText(MSG_AUTO_UPDATE_INHERIT), std::wstring(),
                                         checked(settings.inherit));
    if (settings.serverNames.empty()) {
        if (SUCCEEDED(result))
            result = placeholder.AddItem(kNoMirrorKnownCommand, FormatText(MSG_AUTO_UPDATE_NO_MIRROR_KNOWN),
                                         std::wstring(), 0);
        return result;
    }
    // The node's own choice is greyed while it inherits its parent's.
    const long own = settings.inherit ? (MF_GRAYED | MF_DISABLED) : 0L;
    if (SUCCEEDED(result))
        result = placeholder.AddItem(kTestModeCommand, FormatText(MSG_AUTO_UPDATE_TEST_MODE), std::wstring(),
                                     own | checked(settings.useTestMode) |
                                         (settings.testModeActivated ? 0L : (MF_GRAYED | MF_DISABLED)));
    if (SUCCEEDED(result))
        result = placeholder.AddItem(kNoMirrorCommand, FormatText(MSG_AUTO_UPDATE_NO_MIRROR), std::wstring(),
                                     own | checked(settings.selectedServer.empty()));
    const size_t count = std::min<size_t>(settings.serverNames.size(), kLastMirrorCommand - kFirstMirrorCommand + 1);
    for (size_t i = 0; i < count && SUCCEEDED(result); ++i) {
        const std::wstring& name = settings.serverNames[i];
        result = placeholder.AddItem(kFirstMirrorCommand + static_cast<long>(i), name, std::wstring(),
                                     own | checked(name == settings.selectedServer));
    }
    return result;
}

bool CNodeContextMenuManager::HasPermission(const std::vector<uint32_t>& nodeIds,
                                            const std::wstring& permission) const {
    if (nodeIds.empty()) return false;
    CServerConnection* connection = Connection();
    return connection && connection->HasNodesPermission(nodeIds, permission);
}

bool CNodeContextMenuManager::CheckNode(const std::vector<uint32_t>& nodeIds, int32_t ignorePendingOps,
                                        int32_t productId) {
    m_softwareInfo.reset();
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return false;
    CNodesSoftwareInfoRecord info;
    if (!connection->GetNodesSoftwareInfo(nodeIds, ignorePendingOps != 0, info)) return false;
    m_softwareInfo = info;
    if (productId < 0) return !info.unionIds.empty();
    return std::find(info.unionIds.begin(), info.unionIds.end(), static_cast<uint32_t>(productId)) !=
           info.unionIds.end();
}

bool CNodeContextMenuManager::GetInstalledProducts(const std::vector<uint32_t>& nodeIds,
                                                   std::vector<uint32_t>& products) {
    CheckNode(nodeIds, 0, -1);
    if (!m_softwareInfo) return false;
    products.insert(products.end(), m_softwareInfo->unionIds.begin(), m_softwareInfo->unionIds.end());
    return true;
}

HRESULT CNodeContextMenuManager::RunAutomaticUpdateCommand(long commandId, bool& handled) {
    const bool mirror = commandId >= kFirstMirrorCommand && commandId <= kLastMirrorCommand;
    if (commandId != kInheritCommand && commandId != kNoMirrorCommand && commandId != kNoMirrorKnownCommand &&
        commandId != kTestModeCommand && !mirror)
        return S_OK;
    handled = true;
    if (commandId == kNoMirrorKnownCommand) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_AUTO_UPDATE_EXPLANATION), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    CServerConnection* connection = Connection();
    if (!connection || !m_autoUpdateRead) return S_OK;
    const CAutomaticUpdateModeRecord& s = m_autoUpdate;
    switch (commandId) {
    case kInheritCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, !s.inherit, s.useTestMode, s.selectedServer);
        return S_OK;
    case kNoMirrorCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, s.useTestMode, std::wstring());
        return S_OK;
    case kTestModeCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, !s.useTestMode, s.selectedServer);
        return S_OK;
    default: break;
    }
    const size_t position = static_cast<size_t>(commandId - kFirstMirrorCommand);
    if (position >= s.serverNames.size()) return S_OK;
    connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, s.useTestMode, s.serverNames[position]);
    return S_OK;
}

HRESULT CNodeContextMenuManager::AddProductCommandItems(CMenuPlaceholder& placeholder,
                                                        const std::vector<uint32_t>& nodeIds) {
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return S_OK;
    std::vector<CNodeCommandRecord> commands;
    if (!connection->GetNodesCommands(nodeIds, commands)) return S_OK;
    const size_t count = std::min<size_t>(commands.size(), static_cast<size_t>(kEndOfNodeVerbs - kFirstProductCommand));
    HRESULT result = S_OK;
    for (size_t i = 0; i < count && SUCCEEDED(result); ++i) {
        result =
            placeholder.AddItem(kFirstProductCommand + static_cast<long>(i), commands[i].label, commands[i].help, 0);
        if (SUCCEEDED(result)) m_productCommands.push_back(commands[i]);
    }
    return result;
}

const std::vector<CNodeCommandRecord>& CNodeContextMenuManager::GetProductCommands() const { return m_productCommands; }

void CNodeContextMenuManager::SetProductCommandRunner(ProductCommandRunner runner) { g_productCommandRunner = runner; }

void CNodeContextMenuManager::RunProductCommand(const CNodeCommandRecord& command,
                                                const std::vector<uint32_t>& nodeIds) {
    CServerConnection* connection = Connection();
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    if (!connection || !root || nodeIds.empty()) return;
    if (!g_productCommandRunner) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_COMMAND_DIALOG_NOT_AVAILABLE),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return;
    }
    CConfigTree parameters;
    if (!connection->GetNodesCommand(nodeIds, command.softwareId, command.commandId, parameters)) return;
    std::unique_ptr<CTaskRecord> task;
    if (g_productCommandRunner(*root, nodeIds, command, parameters, task) != 1) return;
    // The root may have logged off while the dialog ran.
    connection = Connection();
    if (!connection) return;
    if (task) {
        // A scheduled command becomes a server task; the task sheet that
        // makes one is not part of the console yet.
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_COMMAND_SCHEDULE_NOT_AVAILABLE),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return;
    }
    KVLOG(KvLogInfo, L"The command " << command.name << L" of product " << command.softwareId << L" goes to "
                                     << nodeIds.size() << L" node(s)");
    connection->SendCommandAsyncNodes(nodeIds, command.softwareId, parameters);
}

HRESULT CNodeContextMenuManager::ProcessNodeVerb(long commandId, const std::vector<uint32_t>& nodeIds, bool& handled) {
    handled = false;
    if (commandId >= kFirstProductCommand && commandId < kEndOfNodeVerbs) {
        const auto position = static_cast<size_t>(commandId - kFirstProductCommand);
        if (position < m_productCommands.size()) {
            handled = true;
            // A copy: a change arriving while the dialog runs may rebuild the menu.
            const CNodeCommandRecord command = m_productCommands[position];
            RunProductCommand(command, nodeIds);
            return S_OK;
        }
    }
    // The configuration and set-up families put no entry into a menu yet:
    // an id of their ranges is not ours, and the caller's search goes on.
    if (IsNodeVerb(commandId)) KVLOG(KvLogDebug, L"No node verb has the command id " << commandId);
    return S_OK;
}
