#pragma once
// The event manager's SOAP operations (prefix Evhost) on the event database.
// Every other operation of the schema answers the not-implemented fault.
//
// Writes go through the database queues and are committed before the answer
// (events through the event queue, everything else through the write
// queue); reads go to the database directly. Stored events then go to the
// alerter.
//
// The operations that change the configuration or delete stored data
// (Evhost:setConfig, Evhost:deleteReports, Evhost:deleteAllReports,
// Evhost:deleteProductEvents, Evhost:unregisterSources), and Evhost:getConfig,
// whose answer holds the stored mail password, are served to trusted
// addresses only; a refusal is logged and answered with a fault of code 5.
// A source may delete the events of its own products from the address it
// registered with.
//
// Answers where an optional value is missing: a filter without its value
// (entity, product, level, text) answers no events; Evhost:registerSource,
// Evhost:keepAlive and Evhost:sendReport without the source, Evhost:countEvents
// without the column and Evhost:deleteProductEvents without either id answer
// a fault of code 87.
//
// Evhost:setConfig with sections sets their keys into the configuration
// (keys it does not name stay), saves it, answers true and, once the answer
// has been sent, calls the restart function.

#include "evhost/CAlerter.h"
#include "evhost/CDbQueue.h"
#include "evhost/CEvhostConfig.h"
#include "evhost/CTrustedPeers.h"

#include "EvhostDb/IEventDB.h"

#include "WireHandlers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CEvhostHandlers : public WireHandlers {
public:
    // Fault codes.
    static constexpr int kErrorAccessDenied = 5;
    static constexpr int kErrorInvalidParameter = 87;
    // The component number of the event manager in its version records.
    static constexpr uint32_t kEventManagerComponent = 1;

    // alerter may be null (no rules).
    CEvhostHandlers(IEventDB& db, CDbQueue& eventQueue, CDbQueue& writeQueue, CAlerter* alerter,
                    const CTrustedPeers& trusted, CEvhostConfig& config, std::function<void()> restart);

    // Hooks the handlers onto the listener's context (before it starts), so
    // that what has to wait for an answer to be sent (the restart) runs then.
    static void InstallAnswerHook(struct soap* listenerSoap);
    // Runs the restart asked for by Evhost:setConfig when it has waited more
    // than ms (in case the answer could not be sent); the service polls it.
    void RunOverdueRestart(int ms);

    int Evhost__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) override;
    int Evhost__setConfig(struct soap* soap, Configuration* c, bool& set) override;
    int Evhost__getConfig(struct soap* soap, ConfigurationResponse& result) override;
    int Evhost__registerSource(struct soap* soap, EntityInfo* info, int& server_time) override;
    int Evhost__unregisterSources(struct soap* soap, std::vector<int> ent_ids, struct empty* out) override;
    int Evhost__keepAlive(struct soap* soap, unsigned int* ent_id, struct empty* out) override;
    int Evhost__sendReport(struct soap* soap, unsigned int* ent_id, RepEntEventArray* array,
                           struct empty* out) override;
    int Evhost__deleteReports(struct soap* soap, std::vector<int> ev_ids, struct empty* out) override;
    int Evhost__deleteAllReports(struct soap* soap, struct empty* out) override;
    int Evhost__deleteProductEvents(struct soap* soap, int* ent_id, int* prod_id, struct empty* out) override;
    int Evhost__getEvents(struct soap* soap, EventInfoArrayResponse& result) override;
    int Evhost__filterEntity(struct soap* soap, unsigned int* ent_id, EventInfoArrayResponse& result) override;
    int Evhost__filterProduct(struct soap* soap, unsigned int* prod_id, EventInfoArrayResponse& result) override;
    int Evhost__filterLevel(struct soap* soap, int* lvl, EventInfoArrayResponse& result) override;
    int Evhost__filterString(struct soap* soap, char* msg, EventInfoArrayResponse& result) override;
    int Evhost__filterEventFilter(struct soap* soap, std::vector<unsigned int> ent_ids, EventFilter* ev_flt,
                                  EventInfoArrayResponse& result) override;
    int Evhost__countEvents(struct soap* soap, std::vector<unsigned int> ent_ids, EventFilter* ev_flt,
                            unsigned int* col, ItemCountArrayResponse& result) override;
    int Evhost__getEntities(struct soap* soap, std::vector<int> ent_ids, EntityInfoArrayResponse& result) override;

    // The module files whose versions Evhost:getVersionInfo reports, in the
    // program's directory (the program itself first).
    static std::vector<std::wstring> GetModuleFiles();

private:
    template <class Work>
    int Serve(struct soap* soap, const char* operation, Work&& work);
    bool CheckTrusted(struct soap* soap, const char* operation);
    int Refuse(struct soap* soap, const char* operation);
    int Query(struct soap* soap, const char* operation, const CDbEventQuery& query, EventInfoArrayResponse& result);
    static int AnswerHook(struct soap* soap);
    void RunRestart();

    IEventDB& m_db;
    CDbQueue& m_eventQueue;
    CDbQueue& m_writeQueue;
    CAlerter* m_alerter;
    const CTrustedPeers& m_trusted;
    CEvhostConfig& m_config;
    std::function<void()> m_restart;
    std::mutex m_configMutex;
    // When the restart was asked for (steady clock, ms; 0 when it was not).
    std::atomic<int64_t> m_restartAskedAt{0};
};
