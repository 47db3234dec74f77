#include "CSoftwareRepositoryNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"

#include <algorithm>

CSoftwareRepositoryNode::CSoftwareRepositoryNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_REPOSITORY_NODE);
    m_scopeData.nImage = 6;
    m_scopeData.nOpenImage = 6;
    m_resultData.nImage = 6;
}

bool CSoftwareRepositoryNode::LoadPackages() {
    if (m_loaded) return true;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection || !connection->IsConnected()) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_NO_CONNECTION_FOR_REPOSITORY),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::vector<console::CSoftwarePackageInfo> packages;
    if (!connection->GetAllSoftware(packages)) return false;
    m_packages = std::move(packages);
    m_loaded = true;
    return true;
}

const std::vector<console::CSoftwarePackageInfo>& CSoftwareRepositoryNode::GetPackages() {
    LoadPackages();
    return m_packages;
}

const console::CSoftwarePackageInfo* CSoftwareRepositoryNode::FindPackage(uint32_t softwareId) {
    for (const console::CSoftwarePackageInfo& package : GetPackages())
        if (package.id == softwareId) return &package;
    return nullptr;
}

bool CSoftwareRepositoryNode::FindSoftware(uint32_t softwareId, std::wstring& displayName, int32_t& kind) {
    const console::CSoftwarePackageInfo* package = FindPackage(softwareId);
    if (!package) return false;
    displayName = package->name;
    kind = package->isStatic ? kStaticPackageKind : (package->withInstaller ? 1 : 2);
    return true;
}

bool CSoftwareRepositoryNode::ReadPackage(uint32_t softwareId, console::CSoftwarePackageInfo& package) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    std::vector<console::CSoftwarePackageInfo> packages;
    if (!connection || !connection->GetAllSoftware(packages)) return false;
    for (console::CSoftwarePackageInfo& candidate : packages)
        if (candidate.id == softwareId) {
            package = std::move(candidate);
            return true;
        }
    return false;
}

void CSoftwareRepositoryNode::OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console) {
    m_changes.emplace_back(kind, packageId);
    // A list not read yet is read whole at its first use.
    if (m_loaded) {
        const auto at = std::find_if(m_packages.begin(), m_packages.end(),
                                     [&](const console::CSoftwarePackageInfo& p) { return p.id == packageId; });
        if (kind == 8 && at == m_packages.end()) {
            console::CSoftwarePackageInfo package;
            if (ReadPackage(packageId, package)) m_packages.push_back(std::move(package));
        } else if (kind == 9 && at != m_packages.end()) {
            m_packages.erase(at);
        } else if (kind == 19 && at != m_packages.end()) {
            console::CSoftwarePackageInfo package;
            if (ReadPackage(packageId, package)) *at = std::move(package);
        }
    }
    if (console && !m_removed && m_scopeData.ID != 0) UpdateAllViews(console, 2, 0);
}
