#pragma once
// The server's connection to one update mirror on behalf of one console
// session: a proxy for the mirror's synchronous endpoint and one for its
// asynchronous endpoint, each on a context of its own with its own lock, and
// the session number the mirror gave out.
//
// Whoever calls the mirror through a proxy holds the matching lock from
// GetSyncProxy/GetAsyncProxy (which prepare the proxy: the previous call's
// data released, header userData = the session number as a signed 32-bit
// decimal) until the call's answer has been used.

#include "mirror/GuxServerEntry.h"

#include "guxinterface/CGuxClientSocketGuard.h"

#include "EnterpriseGUX.h"

#include <cstdint>
#include <mutex>
#include <string>

// How the console connections reach the mirrors over https: the server's own
// key and its password (none when the key file is empty), and the
// authorities the mirror's certificate is checked against (empty: the
// system's) when the mirror's entry asks for server authentication.
struct GuxSslSettings {
    std::string keyFile;
    std::string keyPassword;
    std::string caFile;
};

class GuxConnection {
public:
    GuxConnection(const std::wstring& syncUrl, const std::wstring& asyncUrl, const GuxServerEntry& entry,
                  const GuxSslSettings& ssl);
    // Cuts off calls in progress, then waits for both locks before anything
    // is freed.
    ~GuxConnection();
    GuxConnection(const GuxConnection&) = delete;
    GuxConnection& operator=(const GuxConnection&) = delete;

    EnterpriseGUX& GetSyncProxy();
    EnterpriseGUX& GetAsyncProxy();
    std::recursive_mutex& GetSyncLock() { return m_syncLock; }
    std::recursive_mutex& GetAsyncLock() { return m_asyncLock; }

    uint32_t GetSessionNumber() const { return m_sessionNumber; }
    void SetSessionNumber(uint32_t number) { m_sessionNumber = number; }
    const std::string& GetSyncUrl() const { return m_syncUrl; }

private:
    struct Channel {
        explicit Channel(const std::string& url, const GuxServerEntry& entry, const GuxSslSettings& ssl);
        EnterpriseGUX proxy;
        CGuxClientSocketGuard guard;
        std::string url;
        std::string header;
    };
    EnterpriseGUX& Prepare(Channel& channel);

    const std::string m_syncUrl;
    const std::string m_asyncUrl;
    Channel m_sync;
    Channel m_async;
    std::recursive_mutex m_syncLock;
    std::recursive_mutex m_asyncLock;
    uint32_t m_sessionNumber = 0;
};
