#pragma once
// The console session that the session manager creates at a login: a
// CKvSession that also knows the server configuration, which decides whether
// packages added to or removed from the repository are synchronised with the
// update mirror.

#include "sessions/CKvSession.h"

class CServerServiceConfig;

class CEnterpriseSession : public CKvSession {
public:
    // Throws as CKvSession's constructor (the user's directory).
    CEnterpriseSession(CKvSessionManager& manager, CServerServiceConfig& config, const std::wstring& userDirectory,
                       uint32_t userId, uint32_t sessionNumber);
    ~CEnterpriseSession() override;

    CServerServiceConfig& GetServerConfig() const { return m_config; }

    // With automatic package synchronisation on, the package would be added
    // to (removed from) the update mirror; the mirror interface is not part
    // of this build, so that is logged. True.
    bool OnSoftwareAdded(uint32_t softwareId) override;
    bool OnSoftwareRemoved(uint32_t softwareId) override;

private:
    CServerServiceConfig& m_config;
};
