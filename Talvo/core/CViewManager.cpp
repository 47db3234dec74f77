/*
 * Switches a console's result list between views held by index and remembers the last console
 * shown, so that destruction can clear the views there.
 */
#include "CViewManager.h"

#include "mmc/IConsole2.h"

CViewManager::~CViewManager() {
    // m_lastConsole is still null if no ShowView call got past its first check.
    for (auto& [index, view] : m_views) view->Clear(m_lastConsole);
}

bool CViewManager::Register(uint32_t index, std::unique_ptr<CResultView> view) {
    if (!view || m_views.count(index)) return false;
    m_views.emplace(index, std::move(view));
    return true;
}

bool CViewManager::ShowView(uint32_t index, IConsole2* console) {
    CResultView* view = GetView(index);
    if (!view || !console) return false;
    console->ResultData()->DeleteAllRsltItems();
    // Set before the columns go in, so a view whose InsertColumns failed is still the one
    // ClearCurrentView clears.
    m_current = index;
    m_hasCurrent = true;
    m_lastConsole = console;
    if (!view->InsertColumns(console)) return false;
    return view->Fill(console);
}

bool CViewManager::ClearCurrentView(IConsole2* console) {
    if (!m_hasCurrent) return false;
    if (CResultView* view = GetView(m_current)) view->Clear(console);
    return true;
}

CResultView* CViewManager::GetView(uint32_t index) const {
    const auto found = m_views.find(index);
    return found == m_views.end() ? nullptr : found->second.get();
}
