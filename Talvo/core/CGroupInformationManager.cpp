#include "CGroupInformationManager.h"

#include "CServerConnection.h"
#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

namespace {

CGroupInformationManager::WindowFactory& Factory() {
    static CGroupInformationManager::WindowFactory factory;
    return factory;
}

}  // namespace

void CGroupInformationManager::SetWindowFactory(WindowFactory factory) { Factory() = std::move(factory); }

CGroupInformationManager::~CGroupInformationManager() = default;

bool CGroupInformationManager::Show(uint32_t groupId) {
    if (IGroupInformationWindow* open = FindWindow(groupId)) {
        open->TakeFocus();
        return true;
    }
    if (!m_connection) return false;
    CGroupComputerInfoRecord info;
    if (!m_connection->GetGroupComputerInfo({groupId}, info)) return false;
    std::wstring name;
    CConfigTree tree;
    if (m_connection->GetNodeInfo(groupId, tree)) {
        CNodeInfoTree reader(&tree);
        if (reader.First()) name = reader.GetName();
    }
    if (!Factory()) {
        KVLOG(KvLogWarning, L"The group-information window is not available yet (group " << groupId << L")");
        return false;
    }
    std::unique_ptr<IGroupInformationWindow> window =
        Factory()(name, *this, info, m_packages ? m_packages() : PackageList());
    if (!window) return false;
    m_windows[groupId] = std::move(window);
    return true;
}

void CGroupInformationManager::RefreshAll() {
    for (auto& [id, window] : m_windows) {
        CGroupComputerInfoRecord info;
        if (m_connection && m_connection->GetGroupComputerInfo({id}, info))
            window->SetInfo(info);
        else
            window->SetUnknown();
    }
}

void CGroupInformationManager::OnWindowClosed(IGroupInformationWindow* window) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second.get() != window) continue;
        m_windows.erase(it);
        return;
    }
}

IGroupInformationWindow* CGroupInformationManager::FindWindow(uint32_t groupId) const {
    const auto found = m_windows.find(groupId);
    return found == m_windows.end() ? nullptr : found->second.get();
}
