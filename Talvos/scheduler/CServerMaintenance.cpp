#include "scheduler/CServerMaintenance.h"

#include "scheduler/CServerUpdater.h"

#include "corlibw/Exception.h"

namespace {

[[noreturn]] void NotAvailableYet(const std::wstring& what) { throw Exception(what + L" is not available yet.", -1); }

}  // namespace

CServerMaintenance::CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify)
    : m_updater(updater), m_notify(std::move(notify)) {}

bool CServerMaintenance::CheckForServerUpdate() { return m_updater.CheckForUpdate(0); }

bool CServerMaintenance::UpdateAllPackages() { NotAvailableYet(L"The software repository"); }

bool CServerMaintenance::UpdateSoftwarePackage(uint32_t) { NotAvailableYet(L"The software repository"); }

void CServerMaintenance::TakeOverPackage(uint32_t) { NotAvailableYet(L"The software repository"); }

void CServerMaintenance::ImportComputers(const ImportTaskParameters& parameters, uint32_t&, uint32_t&) {
    NotAvailableYet(parameters.ImportType == 2 ? L"The network import" : L"The directory import");
}

void CServerMaintenance::PostUpdateNotification(const std::wstring& text) {
    if (m_notify) m_notify(text);
}
