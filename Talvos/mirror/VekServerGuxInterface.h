#pragma once
// The server's channel to one update mirror: the mirror client with the
// server's two callbacks, the copy of the mirror's settings and its flags
// (connected, update running), and the worker that hands the mirror's product
// notifications to the automatic update mode.
//
// Product notifications (types 20 and 21) that arrive while the worker runs
// are kept: their ids join a pending set per kind, and the worker takes them
// when it is done with the ones it has.

#include "mirror/AutomaticUpdateModeHandlerAsyncUpdater.h"
#include "mirror/GuxBasicConfig.h"

#include "guxinterface/GuxInterface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class AutomaticUpdateModeHandler;

class VekServerGuxInterface : public GuxInterface {
public:
    VekServerGuxInterface(AutomaticUpdateModeHandler* owner, const std::wstring& serverName,
                          const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async,
                          std::shared_ptr<IGuxChannelFactory> channels);
    // Stops the notification handler first, then the worker.
    ~VekServerGuxInterface() override;
    // Stops the notification handler and the product worker and waits for
    // both. Whoever drops a mirror calls it first: a thread of the mirror may
    // hold the last reference for a moment, and the destructor must not run
    // on a thread it has to wait for.
    void Shutdown();

    void notifyConnectionState(bool connected) override;
    void notifyAsyncData(const GuxAsyncData& data) override;

    bool GetTestMode() const;
    // The settings' automatic mode, and only while connected.
    bool GetAutomaticMode() const;
    // The settings' address; "0.0.0.0" is replaced by the server name.
    std::wstring GetHttpServerIp() const;
    std::wstring GetServerName() const { return m_serverName; }
    int32_t GetHttpServerPort() const;
    int32_t GetHttpServerTestPort() const;
    bool IsConnected() const;
    // The update-running flag, or a worker at work.
    bool IsUpdating() const;

    // The worker's next batch: the ids of one kind (test files first), taken
    // out of the pending set; false when nothing is pending (the worker then
    // counts as ended).
    bool TakePendingProducts(bool& live, std::vector<uint32_t>& ids);
    AutomaticUpdateModeHandler* GetOwner() const { return m_owner; }

private:
    void QueueProducts(bool live, const std::vector<uint32_t>& ids);

    AutomaticUpdateModeHandler* const m_owner;
    const std::wstring m_serverName;
    mutable std::recursive_mutex m_lock;  // guards what follows
    GuxBasicConfig m_settings;
    bool m_connected = false;
    bool m_updateRunning = false;
    std::set<uint32_t> m_pending[2];  // [0] test files, [1] regular update
    bool m_workerBusy = false;
    std::unique_ptr<AutomaticUpdateModeHandlerAsyncUpdater> m_worker;
};
