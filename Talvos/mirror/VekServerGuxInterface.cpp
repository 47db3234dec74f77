#include "mirror/VekServerGuxInterface.h"

#include "mirror/AutomaticUpdateModeHandler.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "service/TextTools.h"

VekServerGuxInterface::VekServerGuxInterface(AutomaticUpdateModeHandler* owner, const std::wstring& serverName,
                                             const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async,
                                             std::shared_ptr<IGuxChannelFactory> channels)
    : GuxInterface(sync, async, std::move(channels)), m_owner(owner), m_serverName(serverName) {}

VekServerGuxInterface::~VekServerGuxInterface() { Shutdown(); }

void VekServerGuxInterface::Shutdown() {
    // No callback may reach a half-destroyed object: the handler goes first.
    stopNotificationHandler();
    std::unique_ptr<AutomaticUpdateModeHandlerAsyncUpdater> worker;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        worker = std::move(m_worker);
    }
    if (worker) worker->Stop();
}

void VekServerGuxInterface::notifyConnectionState(bool connected) {
    if (connected) {
        try {
            GuxConfiguration config;
            getConfig(config);
            {
                std::lock_guard<std::recursive_mutex> lock(m_lock);
                m_settings.LoadFromGuxConfiguration(config);
            }
            if (m_owner->GetAutomaticPackageSync()) m_owner->SynchronizePackages(m_serverName);
        } catch (const Exception&) {
            // The mirror's settings stay as they were; the connection counts.
        }
    } else {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_updateRunning = false;
        }
        m_owner->DropConsoleSessions(m_serverName);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_connected = connected;
}

void VekServerGuxInterface::notifyAsyncData(const GuxAsyncData& data) {
    switch (data.type) {
    case 20:
    case 21: {
        std::vector<uint32_t> ids;
        std::vector<std::wstring> pieces;
        SplitQuoted(pieces, data.param2, L",", false, true);
        for (const std::wstring& piece : pieces) {
            uint64_t value = 0;
            size_t used = 0;
            try {
                value = std::stoull(piece, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != piece.size() || used == 0 || value > UINT32_MAX) {
                KVLOG(KvLogDebug, L"Update mirror " << m_serverName << L": product id \"" << piece
                                                    << L"\" of a notification is skipped");
                continue;
            }
            ids.push_back(static_cast<uint32_t>(value));
        }
        QueueProducts(data.type == 21, ids);
        break;
    }
    case 5: {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_updateRunning = true;
        break;
    }
    case 6:
    case 27: {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_updateRunning = false;
        break;
    }
    default: break;
    }
}

void VekServerGuxInterface::QueueProducts(bool live, const std::vector<uint32_t>& ids) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (ids.empty()) return;
    m_pending[live ? 1 : 0].insert(ids.begin(), ids.end());
    if (m_workerBusy) return;  // the running worker takes them when it is done
    m_workerBusy = true;
    if (!m_worker) m_worker = std::make_unique<AutomaticUpdateModeHandlerAsyncUpdater>(this);
    // The previous thread has taken its last batch: Start joins it first.
    m_worker->Start();
}

bool VekServerGuxInterface::TakePendingProducts(bool& live, std::vector<uint32_t>& ids) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int kind = 0; kind < 2; ++kind) {
        if (m_pending[kind].empty()) continue;
        live = kind == 1;
        ids.assign(m_pending[kind].begin(), m_pending[kind].end());
        m_pending[kind].clear();
        return true;
    }
    m_workerBusy = false;
    return false;
}

bool VekServerGuxInterface::GetTestMode() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_settings.GetTestMode();
}

bool VekServerGuxInterface::GetAutomaticMode() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_settings.GetAutomaticMode() && m_connected;
}

std::wstring VekServerGuxInterface::GetHttpServerIp() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::wstring address = m_settings.GetHttpServerIp();
    return address == L"0.0.0.0" ? m_serverName : address;
}

int32_t VekServerGuxInterface::GetHttpServerPort() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_settings.GetHttpServerPort();
}

int32_t VekServerGuxInterface::GetHttpServerTestPort() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_settings.GetHttpServerTestPort();
}

bool VekServerGuxInterface::IsConnected() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_connected;
}

bool VekServerGuxInterface::IsUpdating() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_updateRunning || m_workerBusy;
}
