#include "MultiSelection.h"

namespace {

// Used on the user-interface thread only.
const std::vector<CBaseNodeItem*>* g_current = nullptr;

}  // namespace

bool IsMultiSelectActive() { return g_current != nullptr; }

const std::vector<CBaseNodeItem*>& GetCurrentMultiSelection() {
    static const std::vector<CBaseNodeItem*> none;
    return g_current ? *g_current : none;
}

CMultiSelectScope::CMultiSelectScope(const std::vector<CBaseNodeItem*>& selection) : m_previous(g_current) {
    g_current = &selection;
}

CMultiSelectScope::~CMultiSelectScope() { g_current = m_previous; }
