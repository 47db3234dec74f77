#include "core/CNoFirewallManager.h"

bool CNoFirewallManager::RemoveRuleOrApp(const std::wstring&, const std::wstring&, std::wstring&) { return true; }

bool CNoFirewallManager::HasCurrentProfile() { return false; }

bool CNoFirewallManager::IsPortEnabled(int32_t, int, bool& enabled) {
    enabled = false;
    return false;
}

bool CNoFirewallManager::RemovePort(int32_t, int) { return false; }
