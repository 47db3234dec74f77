#pragma once
// A node's result views by index, each owned here. Register keeps the
// first view of an index; ShowView empties the console's result list, makes
// the index current, sets up the view's columns and, when that worked,
// fills it; ClearCurrentView clears the current view's items.

#include "CResultView.h"

#include <cstdint>
#include <map>
#include <memory>

class CViewManager {
public:
    CViewManager() = default;
    ~CViewManager();
    CViewManager(const CViewManager&) = delete;
    CViewManager& operator=(const CViewManager&) = delete;

    // False (and the view is destroyed) when the index has a view already.
    bool Register(uint32_t index, std::unique_ptr<CResultView> view);
    bool ShowView(uint32_t index, IConsole2* console);
    // False when no view is current.
    bool ClearCurrentView(IConsole2* console);
    CResultView* GetView(uint32_t index) const;
    bool HasCurrentView() const { return m_hasCurrent; }
    uint32_t CurrentIndex() const { return m_current; }

private:
    std::map<uint32_t, std::unique_ptr<CResultView>> m_views;
    uint32_t m_current = 0;
    bool m_hasCurrent = false;
    IConsole2* m_lastConsole = nullptr;
};
