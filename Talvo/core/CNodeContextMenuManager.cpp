#include "CNodeContextMenuManager.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CNodeContextMenuManager::CNodeContextMenuManager(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind,
                                                 bool virtualGroupMember)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_iconKind(iconKind), m_virtualGroupMember(virtualGroupMember) {}

CServerConnection* CNodeContextMenuManager::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CNodeContextMenuManager::AddMenuItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds) {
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

HRESULT CNodeContextMenuManager::ProcessNodeVerb(long commandId, const std::vector<uint32_t>&, bool& handled) {
    // No product family has put an entry into a menu yet: an id of the
    // ranges is not ours, and the caller's search goes on.
    if (IsNodeVerb(commandId)) KVLOG(KvLogDebug, L"No node verb has the command id " << commandId);
    handled = false;
    return S_OK;
}
