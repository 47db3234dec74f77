#pragma once
// The event manager's service: a daemon on the service frame. Its start
// opens the event database, starts the two database queues (events; every
// other write), the alerter, the SOAP listener on "evhost.communication"/
// "port" and, when old events are to be dropped, their clean-up; its stop
// ends them in the opposite order once the listener has answered what it
// was serving. Evhost:setConfig restarts the event manager inside the
// process (same pid, so the pid files stay right): everything is stopped,
// the configuration read again and everything started anew; a start that
// fails then ends the daemon with the failure. With use_ssl on, a key file
// that is not named, missing or unusable fails the start, naming the file.

#include "evhost/CAlerter.h"
#include "evhost/CDbQueue.h"
#include "evhost/CEvhostConfig.h"
#include "evhost/CEvhostHandlers.h"
#include "evhost/COldEventCleaner.h"
#include "evhost/CTrustedPeers.h"

#include "EvhostDb/IEventDB.h"
#include "corlibw/CNTService.h"
#include "corlibw/Event.h"
#include "soapruntime/SoapSessionFactory.h"

#include <atomic>
#include <memory>
#include <string>

class CEvhostService : public CNTService {
public:
    static constexpr const wchar_t* kServiceName = L"Orlani Vek Center Event Manager";
    static constexpr const wchar_t* kDisplayName = L"Orlani Dxr Event Manager";
    // How long a restart asked for by Evhost:setConfig waits for its answer
    // to be sent before it runs anyway.
    static constexpr int kRestartAnswerWait = 5000;

    // Reads the configuration; the data directory comes from the registry.
    CEvhostService();
    ~CEvhostService() override;

    CEvhostConfig& GetConfig() { return *m_config; }

    // Starts everything; throws Exception when the event manager cannot run
    // (database, listener), after stopping what had started.
    bool OnInit(int argc, const wchar_t* const* argv) override;
    void OnStop() override;
    void Run() override;

private:
    void StartComponents();
    void StopComponents();
    void StartRestart();

    std::unique_ptr<CEvhostConfig> m_config;
    IEventDB* m_db = nullptr;
    std::unique_ptr<CDbQueue> m_eventQueue;
    std::unique_ptr<CDbQueue> m_writeQueue;
    std::unique_ptr<CAlerter> m_alerter;
    std::unique_ptr<CTrustedPeers> m_trusted;
    std::unique_ptr<CEvhostHandlers> m_handlers;
    std::unique_ptr<SoapSessionFactory> m_listener;
    std::unique_ptr<COldEventCleaner> m_cleaner;
    Event m_stopRequested{true, false};
    std::atomic<bool> m_restartRequested{false};
};
