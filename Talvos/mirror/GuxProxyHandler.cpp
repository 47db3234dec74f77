#include "mirror/GuxProxyHandler.h"

#include "mirror/GuxSessionText.h"

#include "nodes/NodeTreeMessages.h"

#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/StringConv.h"

#include <vector>

namespace {

std::wstring HostOf(const std::wstring& url) { return CURLString(url).GetHost(); }

}  // namespace

GuxProxyHandler::GuxProxyHandler(Settings settings) : m_settings(std::move(settings)) {}

GuxProxyHandler::~GuxProxyHandler() = default;

int GuxProxyHandler::Initialize(const std::wstring& sessionText, const std::wstring& password, bool plain,
                                uint32_t& mirrorSession) {
    uint32_t consoleSession = 0;
    std::wstring syncUrl, asyncUrl;
    ParseGuxSessionText(sessionText, &consoleSession, nullptr, &syncUrl, &asyncUrl);
    KVLOG(KvLogDebug, L"initializeGux: " << sessionText);

    std::vector<GuxServerEntry> entries;
    if (m_settings.userConfig) ReadGuxServerConfig(entries, m_settings.userConfig());
    const std::wstring host = HostOf(syncUrl);
    const GuxServerEntry* entry = nullptr;
    for (const GuxServerEntry& candidate : entries)
        if (candidate.serverName == host) {
            entry = &candidate;
            break;
        }
    if (!entry) throw MakeNodeException(7719, host);

    const Key key{consoleSession, syncUrl};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sessions.count(key)) {
            KVLOG(KvLogWarning, NodeMessagePortable(7783, syncUrl));
            throw MakeNodeException(7783, syncUrl);
        }
        m_sessions[key] = Entry{};  // reserved while the mirror is asked
    }
    auto release = [&] {
        std::lock_guard<std::mutex> lock(m_lock);
        auto reserved = m_sessions.find(key);
        if (reserved != m_sessions.end() && !reserved->second.connection) m_sessions.erase(reserved);
    };
    try {
        auto connection = std::make_shared<GuxConnection>(syncUrl, asyncUrl, *entry, m_settings.ssl);
        int rc = SOAP_OK;
        unsigned int number = 0;
        {
            std::lock_guard<std::recursive_mutex> syncLock(connection->GetSyncLock());
            EnterpriseGUX& proxy = connection->GetSyncProxy();
            if (plain) {
                rc = proxy.initialize(number);
            } else {
                const std::string clientType = WideToAnsi(m_settings.clientType);
                proxy.SetUserData(clientType.c_str());
                rc = proxy.initialize2(WideToUtf8(password), number);
            }
            if (rc != SOAP_OK) throwSoapException(proxy.soap);
        }
        KVLOG(KvLogDebug, L"Creating new session: dxr Session ID: " << consoleSession << L", gux session ID: " << number
                                                                    << L" Sync Uri: " << syncUrl);
        connection->SetSessionNumber(number);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto reserved = m_sessions.find(key);
            if (reserved != m_sessions.end() && !reserved->second.connection) {
                reserved->second.connection = std::move(connection);
                mirrorSession = number;
                return rc;
            }
        }
        // The console session or the mirror went while the mirror was asked:
        // the new mirror session is closed again.
        {
            std::lock_guard<std::recursive_mutex> syncLock(connection->GetSyncLock());
            struct empty out;
            connection->GetSyncProxy().unInitialize(&out);
        }
        throw MakeNodeException(7716, std::to_wstring(consoleSession));
    } catch (...) {
        release();
        throw;
    }
}

std::shared_ptr<GuxConnection> GuxProxyHandler::Find(const Key& key, uint32_t sessionNumber) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_sessions.find(key);
    if (found == m_sessions.end() || !found->second.connection)
        throw MakeNodeException(7716, std::to_wstring(sessionNumber));
    return found->second.connection;
}

std::shared_ptr<GuxConnection> GuxProxyHandler::GetConnection(const std::wstring& sessionText) {
    uint32_t consoleSession = 0;
    int32_t leading = 0;
    std::wstring syncUrl;
    ParseGuxSessionText(sessionText, &consoleSession, &leading, &syncUrl, nullptr);
    if (!m_settings.hasMirror || !m_settings.hasMirror(HostOf(syncUrl))) throw MakeNodeException(7719, syncUrl);
    return Find({consoleSession, syncUrl}, consoleSession);
}

int GuxProxyHandler::Uninitialize(const std::wstring& sessionText) {
    uint32_t consoleSession = 0;
    int32_t leading = 0;
    std::wstring syncUrl, asyncUrl;
    ParseGuxSessionText(sessionText, &consoleSession, &leading, &syncUrl, &asyncUrl);
    std::shared_ptr<GuxConnection> connection = GetConnection(sessionText);
    KVLOG(KvLogDebug, L"unitializeGux: " << sessionText);
    {
        std::lock_guard<std::recursive_mutex> syncLock(connection->GetSyncLock());
        EnterpriseGUX& proxy = connection->GetSyncProxy();
        struct empty out;
        if (proxy.unInitialize(&out) != SOAP_OK) throwSoapException(proxy.soap);
    }
    RemoveSession(sessionText);
    return SOAP_OK;
}

void GuxProxyHandler::RemoveSession(const std::wstring& sessionText) {
    uint32_t consoleSession = 0;
    int32_t leading = 0;
    std::wstring syncUrl;
    ParseGuxSessionText(sessionText, &consoleSession, &leading, &syncUrl, nullptr);
    std::shared_ptr<GuxConnection> removed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_sessions.find({consoleSession, syncUrl});
        if (found == m_sessions.end() || !found->second.connection)
            throw MakeNodeException(7717, std::to_wstring(consoleSession), syncUrl);
        removed = std::move(found->second.connection);
        m_sessions.erase(found);
    }
}

void GuxProxyHandler::CloseConsoleSessions(uint32_t consoleSession) {
    std::vector<std::shared_ptr<GuxConnection>> closing;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_sessions.lower_bound({consoleSession, L""});
             it != m_sessions.end() && it->first.first == consoleSession;) {
            // An opening under way finds its key gone and closes what it opened.
            if (it->second.connection) closing.push_back(std::move(it->second.connection));
            it = m_sessions.erase(it);
        }
    }
    // The mirrors are told outside the lock: one slow mirror stalls no other console.
    for (const auto& connection : closing) {
        try {
            std::lock_guard<std::recursive_mutex> syncLock(connection->GetSyncLock());
            struct empty out;
            connection->GetSyncProxy().unInitialize(&out);
        } catch (...) {
        }
    }
}

void GuxProxyHandler::DropMirrorSessions(const std::wstring& serverName) {
    std::vector<std::shared_ptr<GuxConnection>> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (HostOf(it->first.second) == serverName) {
            if (it->second.connection) dropped.push_back(std::move(it->second.connection));
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void GuxProxyHandler::BuildGuiConfig(uint32_t consoleSession, BasicConfig& config) const {
    std::vector<GuxServerEntry> entries;
    ReadGuxServerConfig(entries, config);
    for (const GuxServerEntry& entry : entries) {
        const std::wstring sync = CURLString::Build(L"https", entry.serverName, L"", entry.port);
        const std::wstring async = CURLString::Build(L"https", entry.serverName, L"", entry.asyncPort);
        config.manual_set(L"VEKUserParam", entry.serverName, FormatGuxSessionText(consoleSession, sync, async));
    }
}

size_t GuxProxyHandler::SessionCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    size_t count = 0;
    for (const auto& [key, entry] : m_sessions) count += entry.connection != nullptr;
    return count;
}
