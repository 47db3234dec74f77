#include "sessions/CEnterpriseSession.h"

#include "corlibw/CKvLogger.h"
#include "service/CServerServiceConfig.h"

CEnterpriseSession::CEnterpriseSession(CKvSessionManager& manager, CServerServiceConfig& config,
                                       const std::wstring& userDirectory, uint32_t userId, uint32_t sessionNumber)
    : CKvSession(manager, userDirectory, userId, sessionNumber), m_config(config) {}

CEnterpriseSession::~CEnterpriseSession() = default;

bool CEnterpriseSession::OnSoftwareAdded(uint32_t softwareId) {
    if (m_config.GetGuxAutomaticPackageSync())
        KVLOG(KvLogWarning, L"Package " << softwareId
                                        << L" is not added to the update mirror: the mirror interface is not available "
                                           L"yet.");
    return true;
}

bool CEnterpriseSession::OnSoftwareRemoved(uint32_t softwareId) {
    if (m_config.GetGuxAutomaticPackageSync())
        KVLOG(KvLogWarning, L"Package " << softwareId
                                        << L" is not removed from the update mirror: the mirror interface is not "
                                           L"available yet.");
    return true;
}
