#include "scheduler/CServerMaintenance.h"

#include "scheduler/CLdapDirectory.h"
#include "scheduler/CServerUpdater.h"
#include "scheduler/CVekImporter.h"

#include "nodes/CNodeContainer.h"

#include "service/ServerGlobals.h"

#include "corlibw/Exception.h"

namespace {

[[noreturn]] void NotAvailableYet(const std::wstring& what) { throw Exception(what + L" is not available yet.", -1); }

}  // namespace

CServerMaintenance::CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify,
                                       CNodeContainer* nodes, const CServerServiceConfig* config)
    : m_updater(updater), m_notify(std::move(notify)), m_nodes(nodes), m_config(config) {}

bool CServerMaintenance::CheckForServerUpdate() { return m_updater.CheckForUpdate(0); }

bool CServerMaintenance::UpdateAllPackages() { NotAvailableYet(L"The software repository"); }

bool CServerMaintenance::UpdateSoftwarePackage(uint32_t) { NotAvailableYet(L"The software repository"); }

void CServerMaintenance::TakeOverPackage(uint32_t) { NotAvailableYet(L"The software repository"); }

void CServerMaintenance::ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) {
    added = removed = 0;
    if (parameters.ImportType == 2) NotAvailableYet(L"The network import");
    const CServerServiceConfig* config = m_config ? m_config : GetServerConfig();
    if (!m_nodes || !config) NotAvailableYet(L"The directory import");
    CLdapDirectory directory(config);
    std::vector<ImportHostEntry> hosts;
    CVekImporter(directory, *config).ImportFromDirectory(parameters.ImportAdsSetting, hosts);
    std::vector<ImportHostEntry> changes;
    m_nodes->ImportHosts(hosts, changes);
    for (ImportHostEntry& change : changes) {
        change.kind = change.state == ImportHostEntry::InTree ? ImportHostEntry::Remove : ImportHostEntry::Add;
        ++(change.kind == ImportHostEntry::Add ? added : removed);
    }
    m_nodes->AddRemoveComputers(changes, parameters.ImportAdsSetting != 0);
}

void CServerMaintenance::PostUpdateNotification(const std::wstring& text) {
    if (m_notify) m_notify(text);
}
