#pragma once
// The consoles' sessions with the update mirrors: one connection per console
// session and mirror (keyed by the console session number and the mirror's
// synchronous URL), opened, looked up and closed by the session texts the
// console's requests carry.
//
// The handler's lock guards the map only: no call to a mirror happens under
// it. An opening reserves its key first (a second opening of the same key is
// refused before any mirror is called), calls the mirror, then registers the
// connection or frees the key. Connections are held by shared ownership, so
// one removed while a caller uses it is freed after that caller is done.

#include "mirror/GuxConnection.h"
#include "mirror/GuxServerEntry.h"

#include "corlibw/BasicConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

class GuxProxyHandler {
public:
    struct Settings {
        // A copy of the stored update-mirror GUI configuration ("GuxGui.ini").
        std::function<BasicConfig()> userConfig;
        // Whether the server holds a library channel for the mirror host.
        std::function<bool(const std::wstring&)> hasMirror;
        // The text that identifies the server to a mirror: "ClientType=Vek(<guid>)".
        std::wstring clientType;
        GuxSslSettings ssl;
    };

    explicit GuxProxyHandler(Settings settings);
    virtual ~GuxProxyHandler();
    GuxProxyHandler(const GuxProxyHandler&) = delete;
    GuxProxyHandler& operator=(const GuxProxyHandler&) = delete;

    // Opens a mirror session for the text: plain with GUX:initialize, else
    // GUX:initialize2 with the password. 7719 for a host without an entry,
    // 7783 for a key that has a session already, the mirror's fault when the
    // call fails; nothing is registered then.
    int Initialize(const std::wstring& sessionText, const std::wstring& password, bool plain, uint32_t& mirrorSession);
    // Closes the session at the mirror and forgets it; a failed call leaves
    // it registered.
    int Uninitialize(const std::wstring& sessionText);
    // The session's connection: 7719 when the host has no library channel,
    // 7716 with the session number when there is no session.
    std::shared_ptr<GuxConnection> GetConnection(const std::wstring& sessionText);
    // Forgets a session without calling the mirror (7717 when unknown).
    void RemoveSession(const std::wstring& sessionText);
    // Closes every mirror session of a console session at its mirror.
    void CloseConsoleSessions(uint32_t consoleSession);
    // Forgets every session with the mirror host, without calling it.
    void DropMirrorSessions(const std::wstring& serverName);
    // Adds the "VEKUserParam" section: per configured mirror, the session
    // text of this console session and that mirror.
    void BuildGuiConfig(uint32_t consoleSession, BasicConfig& config) const;

    size_t SessionCount() const;

private:
    using Key = std::pair<uint32_t, std::wstring>;
    struct Entry {
        std::shared_ptr<GuxConnection> connection;  // null while an opening is under way
    };
    std::shared_ptr<GuxConnection> Find(const Key& key, uint32_t sessionNumber) const;

    Settings m_settings;
    mutable std::mutex m_lock;
    std::map<Key, Entry> m_sessions;
};
