#include "sessions/CEnterpriseSession.h"

#include "sessions/CKvSessionManager.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "service/CServerServiceConfig.h"

CEnterpriseSession::CEnterpriseSession(CKvSessionManager& manager, CServerServiceConfig& config,
                                       const std::wstring& userDirectory, uint32_t userId, uint32_t sessionNumber)
    : CKvSession(manager, userDirectory, userId, sessionNumber), m_config(config) {}

CEnterpriseSession::~CEnterpriseSession() = default;

bool CEnterpriseSession::OnSoftwareAdded(uint32_t softwareId) {
    // A refusal of a mirror (7735) reaches the console operation.
    if (m_config.GetGuxAutomaticPackageSync())
        if (AutomaticUpdateModeHandler* mirrors = GetSessionManager().GetServerGuxInterface())
            mirrors->AddProduct(softwareId);
    return true;
}

bool CEnterpriseSession::OnSoftwareRemoved(uint32_t softwareId) {
    if (m_config.GetGuxAutomaticPackageSync())
        if (AutomaticUpdateModeHandler* mirrors = GetSessionManager().GetServerGuxInterface())
            mirrors->RemoveProduct(softwareId);
    return true;
}
