#pragma once
// The event manager's SOAP operations (prefix Evhost) on the event database.
// Every other operation of the schema answers the not-implemented fault.
//
// Writes go through the database queues and are committed before the answer
// (events through the event queue, everything else through the write
// queue); reads go to the database directly. Stored events then go to the
// alerter.
//
// Who may call what: trusted addresses (the management server) are served
// every operation. Any other peer (an agent) may register a source (an id
// registered from another address stays that address's: it is refused), and
// send reports and keep-alives, and delete the events of its own products,
// for a source registered from its own address only; a source registered by
// such a peer records the peer's address. Reading events and sources,
// deleting, unregistering and the configuration are for trusted addresses.
// A refusal is answered with a fault of code 5 and logged once a minute per
// address and operation.
//
// Evhost:getConfig answers the keys whose name holds "password" or "passwd"
// empty; Evhost:setConfig keeps the stored value of such a key sent empty.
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
#include <map>
#include <unordered_map>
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
    // Whether the peer may act for the source: a trusted peer, or the address
    // the source was registered from. Logs a refusal.
    bool CheckOwnSource(struct soap* soap, const char* operation, uint32_t source);
    int RefuseSource(struct soap* soap, uint32_t source);
    // The address a source was registered from ("" when it is unknown).
    std::string SourceAddress(uint32_t source);
    // Whether a refusal of the operation to the peer is logged now (once a
    // minute per address and operation).
    bool RefusalLogDue(struct soap* soap, const char* operation);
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
    std::mutex m_sourcesMutex;
    std::unordered_map<uint32_t, std::string> m_sourceAddresses;
    std::mutex m_refusalsMutex;
    std::map<std::pair<std::string, std::string>, int64_t> m_refusalsLogged;
    // When the restart was asked for (steady clock, ms; 0 when it was not).
    std::atomic<int64_t> m_restartAskedAt{0};
};
