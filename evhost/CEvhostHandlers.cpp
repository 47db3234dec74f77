#include "evhost/CEvhostHandlers.h"

#include "evhost/EvhostConversions.h"
#include "evhost/EvhostMessages.h"
#include "evhost/EvhostPaths.h"

#include "ConfigurationConversions.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"

#include <chrono>
#include <ctime>
#include <new>

namespace {

std::atomic<int (*)(struct soap*)> g_nextAnswerHook{nullptr};

std::wstring Peer(struct soap* soap) { return Utf8ToWide(soap->host); }

std::wstring Op(const char* operation) { return Utf8ToWide(operation); }

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<uint32_t> ToIds(const std::vector<int>& ids) { return std::vector<uint32_t>(ids.begin(), ids.end()); }

Exception MissingValue(const char* what) {
    return Exception(Utf8ToWide(what) + L" is missing", CEvhostHandlers::kErrorInvalidParameter);
}

}  // namespace

CEvhostHandlers::CEvhostHandlers(IEventDB& db, CDbQueue& eventQueue, CDbQueue& writeQueue, CAlerter* alerter,
                                 const CTrustedPeers& trusted, CEvhostConfig& config, std::function<void()> restart)
    : m_db(db),
      m_eventQueue(eventQueue),
      m_writeQueue(writeQueue),
      m_alerter(alerter),
      m_trusted(trusted),
      m_config(config),
      m_restart(std::move(restart)) {}

// ---- framework ---------------------------------------------------------------------------

void CEvhostHandlers::InstallAnswerHook(struct soap* listenerSoap) {
    if (listenerSoap->fserveloop == AnswerHook) return;
    g_nextAnswerHook = listenerSoap->fserveloop;
    listenerSoap->fserveloop = AnswerHook;
}

int CEvhostHandlers::AnswerHook(struct soap* soap) {
    // Runs after every answer was sent: first what the runtime hooked in
    // there (the clean-up of the request), then a restart that waits for it.
    int (*next)(struct soap*) = g_nextAnswerHook.load();
    const int result = next ? next(soap) : SOAP_OK;
    if (auto* handlers = dynamic_cast<CEvhostHandlers*>(WireHandlers::Bound(soap))) {
        if (handlers->m_restartAskedAt.load() != 0) handlers->RunRestart();
    }
    return result;
}

void CEvhostHandlers::RunOverdueRestart(int ms) {
    const int64_t asked = m_restartAskedAt.load();
    if (asked != 0 && SteadyMs() - asked > ms) RunRestart();
}

void CEvhostHandlers::RunRestart() {
    if (m_restartAskedAt.exchange(0) == 0) return;
    if (m_restart) m_restart();
}

template <class Work>
int CEvhostHandlers::Serve(struct soap* soap, const char* operation, Work&& work) {
    try {
        work();
        return SOAP_OK;
    } catch (const Exception& e) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), e.text()}));
        return Fault(soap, e.what(), e.code());
    } catch (const std::bad_alloc&) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), L"out of memory"}));
        return Fault(soap, "Out of memory", SOAP_EOM);
    } catch (const std::exception& e) {
        KVLOG(KvLogError,
              EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), Utf8ToWide(e.what())}));
        return Fault(soap, e.what(), -1);
    }
}

bool CEvhostHandlers::CheckTrusted(struct soap* soap, const char* operation) {
    if (m_trusted.IsTrusted(soap->host)) return true;
    KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_REFUSED, {Op(operation), Peer(soap)}));
    return false;
}

int CEvhostHandlers::Refuse(struct soap* soap, const char* operation) {
    return Fault(soap, WideToUtf8(EvhostMessage(MSG_EVHOST_ACCESS_DENIED, {Op(operation)})).c_str(),
                 kErrorAccessDenied);
}

int CEvhostHandlers::Query(struct soap* soap, const char* operation, const CDbEventQuery& query,
                           EventInfoArrayResponse& result) {
    return Serve(soap, operation, [&] { result.return_.array = ToWireEvents(soap, m_db.QueryEvents(query)); });
}

// ---- configuration and versions ----------------------------------------------------------

std::vector<std::wstring> CEvhostHandlers::GetModuleFiles() {
    const std::wstring program = GetEvhostProgramPath();
    const CPathString directory = CPathString(program).GetPath();
    return {program, directory.getExtend(L"libEvhostDb.so"), directory.getExtend(L"libsoapruntime.so"),
            directory.getExtend(L"libEnterpriseSoap.so"), directory.getExtend(L"libcorlibw.so")};
}

int CEvhostHandlers::Evhost__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) {
    return Serve(soap, "Evhost:getVersionInfo", [&] {
        std::vector<VersionInfo>& versions = WireListIn(soap, result.return_.array,
                                                        soap_new_std__vectorTemplateOfVersionInfo,
                                                        L"Evhost:getVersionInfo");
        for (const std::wstring& file : GetModuleFiles()) {
            ModuleInfo info;
            if (!TryGetModuleInfo(file, info)) continue;
            VersionInfo version;
            version.componentName = WideToUtf8(CPathString(file).GetName());
            version.version = WideToUtf8(info.version);
            version.details = WideToUtf8(info.details);
            version.progid = kEventManagerComponent;
            versions.push_back(std::move(version));
        }
    });
}

int CEvhostHandlers::Evhost__getConfig(struct soap* soap, ConfigurationResponse& result) {
    if (!CheckTrusted(soap, "Evhost:getConfig")) return Refuse(soap, "Evhost:getConfig");
    return Serve(soap, "Evhost:getConfig", [&] { ConfigToWire(m_config.Store(), soap, result.return_); });
}

int CEvhostHandlers::Evhost__setConfig(struct soap* soap, Configuration* c, bool& set) {
    if (!CheckTrusted(soap, "Evhost:setConfig")) return Refuse(soap, "Evhost:setConfig");
    return Serve(soap, "Evhost:setConfig", [&] {
        set = false;
        std::lock_guard<std::mutex> lock(m_configMutex);
        BasicConfig updated(m_config.Store());
        if (!WireToConfig(c, updated)) {
            KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_CONFIG_EMPTY, {Peer(soap)}));
            return;
        }
        m_config.Save(updated);
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_CONFIG_SAVED, {Peer(soap)}));
        set = true;
        // The restart runs once this answer is out (AnswerHook).
        int64_t expected = 0;
        m_restartAskedAt.compare_exchange_strong(expected, SteadyMs());
    });
}

// ---- sources -------------------------------------------------------------------------------

int CEvhostHandlers::Evhost__registerSource(struct soap* soap, EntityInfo* info, int& server_time) {
    return Serve(soap, "Evhost:registerSource", [&] {
        if (!info) throw MissingValue("The source (info)");
        const CDbActor actor = ToDbActor(*info);
        m_writeQueue.Execute([&](IEventDB& db) { db.RegisterActor(actor); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_SOURCE_REGISTERED,
                                       {std::to_wstring(actor.id),
                                        actor.displayName.empty() ? actor.name : actor.displayName, Peer(soap)}));
        server_time = static_cast<int>(std::time(nullptr));
    });
}

int CEvhostHandlers::Evhost__unregisterSources(struct soap* soap, std::vector<int> ent_ids, struct empty*) {
    if (!CheckTrusted(soap, "Evhost:unregisterSources")) return Refuse(soap, "Evhost:unregisterSources");
    return Serve(soap, "Evhost:unregisterSources", [&] {
        if (ent_ids.empty()) return;
        uint32_t removed = 0;
        const std::vector<uint32_t> ids = ToIds(ent_ids);
        m_writeQueue.Execute([&](IEventDB& db) { removed = db.UnregisterActors(ids); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_SOURCES_REMOVED, {std::to_wstring(removed), Peer(soap)}));
    });
}

int CEvhostHandlers::Evhost__keepAlive(struct soap* soap, unsigned int* ent_id, struct empty*) {
    return Serve(soap, "Evhost:keepAlive", [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        const uint32_t id = *ent_id;
        const int32_t now = static_cast<int32_t>(std::time(nullptr));
        m_writeQueue.Execute([&](IEventDB& db) { db.KeepAlive(id, now); });
    });
}

int CEvhostHandlers::Evhost__getEntities(struct soap* soap, std::vector<int> ent_ids, EntityInfoArrayResponse& result) {
    return Serve(soap, "Evhost:getEntities",
                 [&] { result.return_.array = ToWireEntities(soap, m_db.GetActors(ToIds(ent_ids))); });
}

// ---- events ----------------------------------------------------------------------------------

int CEvhostHandlers::Evhost__sendReport(struct soap* soap, unsigned int* ent_id, RepEntEventArray* array,
                                        struct empty*) {
    return Serve(soap, "Evhost:sendReport", [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        if (!array || !array->array || array->array->empty()) return;
        std::vector<CDbEvent> events;
        events.reserve(array->array->size());
        for (const RepEntEvent& event : *array->array) events.push_back(ToDbEvent(event, *ent_id));
        m_eventQueue.WriteEvents(events);
        KVLOG(KvLogDebug,
              EvhostMessage(MSG_EVHOST_EVENTS_STORED, {std::to_wstring(events.size()), std::to_wstring(*ent_id)}));
        if (m_alerter) m_alerter->Push(events);
    });
}

int CEvhostHandlers::Evhost__deleteReports(struct soap* soap, std::vector<int> ev_ids, struct empty*) {
    if (!CheckTrusted(soap, "Evhost:deleteReports")) return Refuse(soap, "Evhost:deleteReports");
    return Serve(soap, "Evhost:deleteReports", [&] {
        if (ev_ids.empty()) return;
        uint32_t deleted = 0;
        const std::vector<uint32_t> ids = ToIds(ev_ids);
        m_writeQueue.Execute([&](IEventDB& db) { deleted = db.DeleteEvents(ids); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_EVENTS_DELETED, {std::to_wstring(deleted), Peer(soap)}));
    });
}

int CEvhostHandlers::Evhost__deleteAllReports(struct soap* soap, struct empty*) {
    if (!CheckTrusted(soap, "Evhost:deleteAllReports")) return Refuse(soap, "Evhost:deleteAllReports");
    return Serve(soap, "Evhost:deleteAllReports", [&] {
        uint32_t deleted = 0;
        m_writeQueue.Execute([&](IEventDB& db) { deleted = db.DeleteAllEvents(); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_EVENTS_DELETED, {std::to_wstring(deleted), Peer(soap)}));
    });
}

int CEvhostHandlers::Evhost__deleteProductEvents(struct soap* soap, int* ent_id, int* prod_id, struct empty*) {
    const char* const operation = "Evhost:deleteProductEvents";
    bool refused = false;
    const int status = Serve(soap, operation, [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        if (!prod_id) throw MissingValue("The product (prod-id)");
        const uint32_t actor = static_cast<uint32_t>(*ent_id);
        const uint32_t product = static_cast<uint32_t>(*prod_id);
        if (!m_trusted.IsTrusted(soap->host)) {
            // A source may delete the events of its own products (the agent
            // does when a product leaves its computer): the request must come
            // from the address the source registered with.
            const std::vector<CDbActor> actors = m_db.GetActors({actor});
            if (actors.empty() || !CTrustedPeers::SameAddress(WideToUtf8(actors.front().ip), soap->host)) {
                refused = true;
                return;
            }
        }
        uint32_t deleted = 0;
        m_writeQueue.Execute([&](IEventDB& db) { deleted = db.DeleteProductEvents(actor, product); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_EVENTS_DELETED, {std::to_wstring(deleted), Peer(soap)}));
    });
    if (!refused) return status;
    KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_REFUSED, {Op(operation), Peer(soap)}));
    return Refuse(soap, operation);
}

int CEvhostHandlers::Evhost__getEvents(struct soap* soap, EventInfoArrayResponse& result) {
    return Query(soap, "Evhost:getEvents", CDbEventQuery{}, result);
}

int CEvhostHandlers::Evhost__filterEntity(struct soap* soap, unsigned int* ent_id, EventInfoArrayResponse& result) {
    CDbEventQuery query;
    query.actorIds = std::vector<uint32_t>();
    if (ent_id) query.actorIds->push_back(*ent_id);
    return Query(soap, "Evhost:filterEntity", query, result);
}

int CEvhostHandlers::Evhost__filterProduct(struct soap* soap, unsigned int* prod_id, EventInfoArrayResponse& result) {
    if (!prod_id) return Serve(soap, "Evhost:filterProduct", [&] { result.return_.array = ToWireEvents(soap, {}); });
    CDbEventQuery query;
    query.productIds.push_back(*prod_id);
    return Query(soap, "Evhost:filterProduct", query, result);
}

int CEvhostHandlers::Evhost__filterLevel(struct soap* soap, int* lvl, EventInfoArrayResponse& result) {
    if (!lvl || *lvl < 0)
        return Serve(soap, "Evhost:filterLevel", [&] { result.return_.array = ToWireEvents(soap, {}); });
    CDbEventQuery query;
    query.levels.push_back(static_cast<uint32_t>(*lvl));
    return Query(soap, "Evhost:filterLevel", query, result);
}

int CEvhostHandlers::Evhost__filterString(struct soap* soap, char* msg, EventInfoArrayResponse& result) {
    if (!msg) return Serve(soap, "Evhost:filterString", [&] { result.return_.array = ToWireEvents(soap, {}); });
    CDbEventQuery query;
    query.msgContains = Utf8ToWide(msg);
    return Query(soap, "Evhost:filterString", query, result);
}

int CEvhostHandlers::Evhost__filterEventFilter(struct soap* soap, std::vector<unsigned int> ent_ids,
                                               EventFilter* ev_flt, EventInfoArrayResponse& result) {
    return Query(soap, "Evhost:filterEventFilter", ToDbQuery(ent_ids, ev_flt), result);
}

int CEvhostHandlers::Evhost__countEvents(struct soap* soap, std::vector<unsigned int> ent_ids, EventFilter* ev_flt,
                                         unsigned int* col, ItemCountArrayResponse& result) {
    return Serve(soap, "Evhost:countEvents", [&] {
        if (!col) throw MissingValue("The column (col)");
        result.return_.array = ToWireCounts(soap, m_db.CountEvents(ToDbQuery(ent_ids, ev_flt), *col));
    });
}
