#pragma once
// The server's one client of the event manager (an EnterpriseEvhost proxy
// with its own SOAP context), shared by every console session and guarded by
// one lock: one call to the event manager at a time, and a caller keeps the
// lock from the call until it has copied the answer out of the client's
// context.
//
// Settings, in the server configuration's section "soap":
//   evhost_uri            the event manager's address (its scheme made to fit
//                         use_ssl)
//   evhost_ca_file        PEM file of the authorities against which the event
//                         manager's certificate is verified; empty: the
//                         system's trusted authorities
//   evhost_verify_server  "false" or "0" turns the verification of the event
//                         manager's certificate (and of its host name) off;
//                         anything else, absent included, keeps it on
// The address is read once, when the first client is made, and kept until
// the client is destroyed.

#include "corlibw/CriticalSection.h"

#include <memory>
#include <string>

class EnterpriseEvhost;
class SOAPServerConfig;

class CEvhostClient {
public:
    struct Settings {
        std::string endpoint;  // UTF-8
        std::string caFile;    // UTF-8; empty: the system's authorities
        bool verifyServer = true;
    };
    static Settings ReadSettings(const SOAPServerConfig& config);

    // Makes a new client and makes it the process-wide one, deleting the
    // previous one; under the lock it gets the endpoint, the event manager's
    // namespace table and the SSL client set-up (no client key). A failed
    // SSL set-up is logged; calls over https then fail.
    static void Create(const SOAPServerConfig& config);
    // Deletes the client (under the lock) and forgets the endpoint.
    static void Destroy();

    // The lock that every user of the client holds.
    static CriticalSection& GetLock();
    // The client, or null when none was made. The caller holds GetLock().
    // With release, what the context holds from the previous call is
    // released first.
    static EnterpriseEvhost* Get(bool release);

    // One use of the client: holds the lock for its lifetime and gets the
    // client with its previous call's data released. Without a client the
    // constructor throws CKvLocalizedException (code -1) saying that the
    // event manager is not available.
    class Call {
    public:
        Call();
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        EnterpriseEvhost& Client() const { return *m_client; }
        // Returns when result is SOAP_OK; otherwise throws a
        // CKvLocalizedException of the event-manager component filled from
        // the client's fault (its text, its error code, the endpoint).
        void Check(int result) const;

    private:
        CriticalSectionLock m_lock;
        EnterpriseEvhost* m_client = nullptr;
    };
};

// The start-up step of the session manager: CEvhostClient::Create.
void CreateEvhostClient(const SOAPServerConfig& config);
