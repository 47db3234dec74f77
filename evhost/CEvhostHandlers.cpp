/*
 * Answers the event manager's SOAP operations by checking the peer's address, turning wire values
 * into database types and handing the work to a queue, the database or the configuration. An
 * operation that needs permission checks it with CheckTrusted or CheckOwnSource and answers a
 * refusal as a fault; the work itself runs inside Serve, which turns exceptions into faults.
 * Requests share the cache of source addresses, the record of logged refusals and the time of a
 * pending restart, the first two under a mutex each and the last as an atomic. InstallAnswerHook
 * has to run before the listener serves, because a restart asked for by Evhost__setConfig starts
 * from that hook, with RunOverdueRestart as the fallback.
 */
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
#include <cwctype>
#include <ctime>
#include <new>

namespace {

// The serve-loop callback that was installed before AnswerHook. It is one per process, because
// AnswerHook is a plain function and gets nothing but the soap context; null means there is
// nothing to chain to.
std::atomic<int (*)(struct soap*)> g_nextAnswerHook{nullptr};

std::wstring Peer(struct soap* soap) { return Utf8ToWide(soap->host); }

std::wstring Op(const char* operation) { return Utf8ToWide(operation); }

// Milliseconds for measuring intervals only. The steady clock does not jump when the system time
// is set, so neither the refusal interval nor the wait for a restart is disturbed by that.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The wire carries these ids signed while the database uses unsigned ones; the conversion wraps,
// so -1 becomes 4294967295.
std::vector<uint32_t> ToIds(const std::vector<int>& ids) { return std::vector<uint32_t>(ids.begin(), ids.end()); }

// Builds the exception without throwing it; thrown inside Serve, its code 87 becomes the code of
// the fault.
Exception MissingValue(const char* what) {
    return Exception(Utf8ToWide(what) + L" is missing", CEvhostHandlers::kErrorInvalidParameter);
}

// A refusal of the same address and operation is logged again after 60000 ms, one minute.
constexpr int64_t kRefusalLogMs = 60000;
// The number of entries from which RefusalLogDue sweeps out expired ones. It is no hard limit:
// entries younger than kRefusalLogMs stay even above it.
constexpr size_t kRefusalEntriesKept = 4096;

// Matches anywhere in the name and in any case. Both words are needed: "smtp_password" holds only
// the first and "ssl_passwd" only the second.
bool IsSecretKey(const std::wstring& key) {
    std::wstring lower = key;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower.find(L"password") != std::wstring::npos || lower.find(L"passwd") != std::wstring::npos;
}

// The configuration as a peer may see it: secrets empty.
BasicConfig WithoutSecrets(const BasicConfig& config) {
    // The secrets are blanked in a copy, so the stored configuration keeps them. The loop below
    // walks the original while the copy changes, which keeps manual_set away from the list being
    // iterated.
    BasicConfig shown(config);
    for (const BasicConfig::Section& section : config.getConfig())
        for (const BasicConfig::KeyValue& entry : section.keys)
            if (IsSecretKey(entry.first) && !entry.second.empty()) shown.manual_set(section.name, entry.first, L"");
    return shown;
}

// Secrets sent back empty keep their stored value.
void KeepStoredSecrets(const BasicConfig& stored, BasicConfig& updated) {
    // Walks the stored keys, not the updated ones, since only a stored secret can be put back.
    // With "abc" stored, an empty value sent becomes "abc" again and "xyz" sent stays "xyz"; a
    // secret can thus be replaced this way but not emptied.
    for (const BasicConfig::Section& section : stored.getConfig())
        for (const BasicConfig::KeyValue& entry : section.keys)
            if (IsSecretKey(entry.first) && !entry.second.empty() &&
                updated.find_value(section.name, entry.first).empty())
                updated.manual_set(section.name, entry.first, entry.second);
}

}  // namespace

// The database, queues, trusted peers and configuration are held by reference and the alerter by
// plain pointer, so all of them must outlive the handlers.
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
    // A second call on the same context must change nothing: it would store AnswerHook as its own
    // successor, and the hook would then call itself without end.
    if (listenerSoap->fserveloop == AnswerHook) return;
    // Stored before the hook goes in, so that AnswerHook finds its successor from its first run.
    g_nextAnswerHook = listenerSoap->fserveloop;
    listenerSoap->fserveloop = AnswerHook;
}

// The result is that of the chained callback; a restart started here does not alter it.
int CEvhostHandlers::AnswerHook(struct soap* soap) {
    // Runs after every answer was sent: first what the runtime hooked in
    // there (the clean-up of the request), then a restart that waits for it.
    int (*next)(struct soap*) = g_nextAnswerHook.load();
    const int result = next ? next(soap) : SOAP_OK;
    // The cast gives null when no handlers, or handlers of another class, are bound to this
    // context; then there is no restart to look for.
    if (auto* handlers = dynamic_cast<CEvhostHandlers*>(WireHandlers::Bound(soap))) {
        if (handlers->m_restartAskedAt.load() != 0) handlers->RunRestart();
    }
    return result;
}

// Strictly more than ms must have passed: with ms 5000 and a request at 100000, nothing happens at
// 105000 and the restart runs at 105001. AnswerHook may get there at the same moment; RunRestart
// settles which of them does it.
void CEvhostHandlers::RunOverdueRestart(int ms) {
    const int64_t asked = m_restartAskedAt.load();
    if (asked != 0 && SteadyMs() - asked > ms) RunRestart();
}

void CEvhostHandlers::RunRestart() {
    // The exchange takes the request and clears it in one step, so when AnswerHook and
    // RunOverdueRestart arrive together, one sees the time and the other sees 0 and leaves.
    // Checking first and clearing later would let both call the restart function.
    if (m_restartAskedAt.exchange(0) == 0) return;
    // An empty std::function throws when called, so handlers built without a restart function just
    // drop the request.
    if (m_restart) m_restart();
}

// Runs the work of an operation and gives its SOAP status. An exception is logged with the
// operation and the peer and becomes a fault, so work reports failure by throwing. A plain return
// from work counts as success, which is why a refusal found inside it has to be carried out
// separately, as Evhost__deleteProductEvents does.
template <class Work>
int CEvhostHandlers::Serve(struct soap* soap, const char* operation, Work&& work) {
    try {
        work();
        return SOAP_OK;
    } catch (const Exception& e) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), e.text()}));
        // The exception's own code reaches the caller; this is how MissingValue answers 87.
        return Fault(soap, e.what(), e.code());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one to give SOAP_EOM.
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), L"out of memory"}));
        return Fault(soap, "Out of memory", SOAP_EOM);
    } catch (const std::exception& e) {
        KVLOG(KvLogError,
              EvhostMessage(MSG_EVHOST_OPERATION_FAILED, {Op(operation), Peer(soap), Utf8ToWide(e.what())}));
        // A standard exception carries no code of its own, so -1 stands in the fault.
        return Fault(soap, e.what(), -1);
    }
}

// Looks up and updates the time under one lock, so two simultaneous refusals of the same kind do
// not both count as due. For a first refusal at 0 ms the answer is true, at 59999 false, and at
// 60000 true again.
bool CEvhostHandlers::RefusalLogDue(struct soap* soap, const char* operation) {
    const int64_t now = SteadyMs();
    std::lock_guard<std::mutex> lock(m_refusalsMutex);
    // Sweeping loses nothing: an entry this old would be due for logging anyway, just like one
    // that is missing.
    if (m_refusalsLogged.size() >= kRefusalEntriesKept)
        std::erase_if(m_refusalsLogged, [now](const auto& entry) { return now - entry.second >= kRefusalLogMs; });
    // try_emplace leaves an existing entry and its time untouched, so entry->second below is still
    // the time of the last logged refusal.
    auto [entry, added] = m_refusalsLogged.try_emplace({std::string(soap->host), std::string(operation)}, now);
    if (added) return true;
    if (now - entry->second < kRefusalLogMs) return false;
    // The time moves only when a refusal is logged. If each refusal moved it, a peer retrying
    // every few seconds would be logged once and then not again.
    entry->second = now;
    return true;
}

// False only means refused and logged; the caller still has to return Refuse to give the peer its
// fault.
bool CEvhostHandlers::CheckTrusted(struct soap* soap, const char* operation) {
    if (m_trusted.IsTrusted(soap->host)) return true;
    if (RefusalLogDue(soap, operation))
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_REFUSED, {Op(operation), Peer(soap)}));
    return false;
}

// Answers from the cache and asks the database only for a source not yet in it. The lock is
// released during the query, so a slow read does not hold up requests for other sources.
std::string CEvhostHandlers::SourceAddress(uint32_t source) {
    {
        std::lock_guard<std::mutex> lock(m_sourcesMutex);
        const auto known = m_sourceAddresses.find(source);
        if (known != m_sourceAddresses.end()) return known->second;
    }
    const std::vector<CDbActor> actors = m_db.GetActors({source});
    // An unknown source is not cached, so the database is asked again next time and a later
    // registration is noticed.
    if (actors.empty()) return std::string();
    const std::string address = WideToUtf8(actors.front().ip);
    std::lock_guard<std::mutex> lock(m_sourcesMutex);
    m_sourceAddresses[source] = address;
    return address;
}

// The trusted check comes first and ends the test for such a peer, which spares it the lookup of
// the source's address.
bool CEvhostHandlers::CheckOwnSource(struct soap* soap, const char* operation, uint32_t source) {
    if (m_trusted.IsTrusted(soap->host) || CTrustedPeers::SameAddress(SourceAddress(source), soap->host)) return true;
    if (RefusalLogDue(soap, operation))
        KVLOG(KvLogWarning,
              EvhostMessage(MSG_EVHOST_FOREIGN_SOURCE, {Op(operation), Peer(soap), std::to_wstring(source)}));
    return false;
}

// Only builds the fault; CheckOwnSource has already dealt with the log.
int CEvhostHandlers::RefuseSource(struct soap* soap, uint32_t source) {
    return Fault(soap, WideToUtf8(EvhostMessage(MSG_EVHOST_FOREIGN_SOURCE_DENIED, {std::to_wstring(source)})).c_str(),
                 kErrorAccessDenied);
}

int CEvhostHandlers::Refuse(struct soap* soap, const char* operation) {
    return Fault(soap, WideToUtf8(EvhostMessage(MSG_EVHOST_ACCESS_DENIED, {Op(operation)})).c_str(),
                 kErrorAccessDenied);
}

// The common end of the operations that return events. The permission is checked before the
// database is touched, and a failing query becomes a fault through Serve.
int CEvhostHandlers::Query(struct soap* soap, const char* operation, const CDbEventQuery& query,
                           EventInfoArrayResponse& result) {
    if (!CheckTrusted(soap, operation)) return Refuse(soap, operation);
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
        std::vector<VersionInfo>& versions =
            WireListIn(soap, result.return_.array, soap_new_std__vectorTemplateOfVersionInfo, L"Evhost:getVersionInfo");
        for (const std::wstring& file : GetModuleFiles()) {
            ModuleInfo info;
            // A module whose information cannot be read is left out, so the answer may hold fewer
            // entries than GetModuleFiles names.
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
    return Serve(soap, "Evhost:getConfig",
                 [&] { ConfigToWire(WithoutSecrets(m_config.Store()), soap, result.return_); });
}

int CEvhostHandlers::Evhost__setConfig(struct soap* soap, Configuration* c, bool& set) {
    if (!CheckTrusted(soap, "Evhost:setConfig")) return Refuse(soap, "Evhost:setConfig");
    return Serve(soap, "Evhost:setConfig", [&] {
        // Set first, so that the answer is already false on the early return below or when a later
        // step throws.
        set = false;
        // Held from the copy to the save. Two requests at once would otherwise start from the same
        // store, and the later save would drop the keys set by the earlier one.
        std::lock_guard<std::mutex> lock(m_configMutex);
        // The changes go onto a copy of the store, so keys that are not sent keep their values and
        // the store stays as it was if the save fails.
        BasicConfig updated(m_config.Store());
        // Without sections to take over, nothing is saved, no restart is asked for and the answer
        // stays false.
        if (!WireToConfig(c, updated)) {
            KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_CONFIG_EMPTY, {Peer(soap)}));
            return;
        }
        // Has to come before the save, which replaces the store and with it the secrets to be
        // restored.
        KeepStoredSecrets(m_config.Store(), updated);
        m_config.Save(updated);
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_CONFIG_SAVED, {Peer(soap)}));
        set = true;
        // The restart runs once this answer is out (AnswerHook).
        int64_t expected = 0;
        // Takes the time only when no restart is pending. With one asked for at 1000, a second
        // change at 4000 leaves 1000 in place, so repeated changes cannot keep pushing back the
        // overdue restart.
        m_restartAskedAt.compare_exchange_strong(expected, SteadyMs());
    });
}

// ---- sources -------------------------------------------------------------------------------

int CEvhostHandlers::Evhost__registerSource(struct soap* soap, EntityInfo* info, int& server_time) {
    const char* const operation = "Evhost:registerSource";
    if (info && !m_trusted.IsTrusted(soap->host)) {
        // An agent registers itself: a source of another address stays
        // that address's, and the source records where it came from.
        const std::string registered = SourceAddress(info->id);
        // An empty address means that the id is not registered yet, so any peer may take it; a
        // known id must belong to the peer's address. A missing info skips this block and gets its
        // fault inside Serve.
        if (!registered.empty() && !CheckOwnSource(soap, operation, info->id)) return RefuseSource(soap, info->id);
    }
    return Serve(soap, operation, [&] {
        if (!info) throw MissingValue("The source (info)");
        CDbActor actor = ToDbActor(*info);
        // Whatever address such a peer sent is replaced by the one it connects from, because
        // CheckOwnSource compares later requests with this value.
        if (!m_trusted.IsTrusted(soap->host)) actor.ip = Peer(soap);
        m_writeQueue.Execute([&](IEventDB& db) { db.RegisterActor(actor); });
        {
            std::lock_guard<std::mutex> lock(m_sourcesMutex);
            // Updated only after the write has gone through: if Execute throws, the cache keeps
            // the address that was valid before.
            m_sourceAddresses[actor.id] = WideToUtf8(actor.ip);
        }
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_SOURCE_REGISTERED,
                                       {std::to_wstring(actor.id),
                                        actor.displayName.empty() ? actor.name : actor.displayName, Peer(soap)}));
        server_time = static_cast<int>(std::time(nullptr));
    });
}

int CEvhostHandlers::Evhost__unregisterSources(struct soap* soap, std::vector<int> ent_ids, struct empty*) {
    if (!CheckTrusted(soap, "Evhost:unregisterSources")) return Refuse(soap, "Evhost:unregisterSources");
    return Serve(soap, "Evhost:unregisterSources", [&] {
        // An empty list is a success that changes nothing; neither the queue nor the log is used.
        if (ent_ids.empty()) return;
        uint32_t removed = 0;
        const std::vector<uint32_t> ids = ToIds(ent_ids);
        m_writeQueue.Execute([&](IEventDB& db) { removed = db.UnregisterActors(ids); });
        std::lock_guard<std::mutex> lock(m_sourcesMutex);
        // Without this the old address would still be served from the cache, and the id could not
        // be registered anew from another one.
        for (uint32_t id : ids) m_sourceAddresses.erase(id);
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_SOURCES_REMOVED, {std::to_wstring(removed), Peer(soap)}));
    });
}

int CEvhostHandlers::Evhost__keepAlive(struct soap* soap, unsigned int* ent_id, struct empty*) {
    // A missing id passes this check on purpose, so that it is answered with code 87 below and not
    // as a refusal.
    if (ent_id && !CheckOwnSource(soap, "Evhost:keepAlive", *ent_id)) return RefuseSource(soap, *ent_id);
    return Serve(soap, "Evhost:keepAlive", [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        const uint32_t id = *ent_id;
        // The time is the server's own, as the request carries only the id; a wrong clock on the
        // peer has no effect.
        const int32_t now = static_cast<int32_t>(std::time(nullptr));
        m_writeQueue.Execute([&](IEventDB& db) { db.KeepAlive(id, now); });
    });
}

int CEvhostHandlers::Evhost__getEntities(struct soap* soap, std::vector<int> ent_ids, EntityInfoArrayResponse& result) {
    if (!CheckTrusted(soap, "Evhost:getEntities")) return Refuse(soap, "Evhost:getEntities");
    return Serve(soap, "Evhost:getEntities",
                 [&] { result.return_.array = ToWireEntities(soap, m_db.GetActors(ToIds(ent_ids))); });
}

// ---- events ----------------------------------------------------------------------------------

int CEvhostHandlers::Evhost__sendReport(struct soap* soap, unsigned int* ent_id, RepEntEventArray* array,
                                        struct empty*) {
    if (ent_id && !CheckOwnSource(soap, "Evhost:sendReport", *ent_id)) return RefuseSource(soap, *ent_id);
    return Serve(soap, "Evhost:sendReport", [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        // A report without events is a success, and the alerter is not called for it.
        if (!array || !array->array || array->array->empty()) return;
        std::vector<CDbEvent> events;
        events.reserve(array->array->size());
        // Each event is stored under the id checked above, whatever the report holds.
        for (const RepEntEvent& event : *array->array) events.push_back(ToDbEvent(event, *ent_id));
        m_eventQueue.WriteEvents(events);
        KVLOG(KvLogDebug,
              EvhostMessage(MSG_EVHOST_EVENTS_STORED, {std::to_wstring(events.size()), std::to_wstring(*ent_id)}));
        // Comes after the write, so events whose storing failed with an exception raise no alert.
        if (m_alerter) m_alerter->Push(events);
    });
}

int CEvhostHandlers::Evhost__deleteReports(struct soap* soap, std::vector<int> ev_ids, struct empty*) {
    if (!CheckTrusted(soap, "Evhost:deleteReports")) return Refuse(soap, "Evhost:deleteReports");
    return Serve(soap, "Evhost:deleteReports", [&] {
        // As with sources, an empty list deletes nothing and still succeeds.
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
    // Carries a refusal out of the work below, which cannot return a fault itself: Serve would
    // report its plain return as SOAP_OK.
    bool refused = false;
    // The ownership check runs inside the work, after both ids are known to be there, so a request
    // lacking one gets code 87 whoever sends it.
    const int status = Serve(soap, operation, [&] {
        if (!ent_id) throw MissingValue("The source (ent-id)");
        if (!prod_id) throw MissingValue("The product (prod-id)");
        // The same wrapping as in ToIds, so that this id matches the unsigned one the source is
        // registered under.
        const uint32_t actor = static_cast<uint32_t>(*ent_id);
        const uint32_t product = static_cast<uint32_t>(*prod_id);
        // A source may delete the events of its own products (the agent
        // does when a product leaves its computer): the request must come
        // from the address the source registered with.
        if (!CheckOwnSource(soap, operation, actor)) {
            refused = true;
            return;
        }
        uint32_t deleted = 0;
        m_writeQueue.Execute([&](IEventDB& db) { deleted = db.DeleteProductEvents(actor, product); });
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_EVENTS_DELETED, {std::to_wstring(deleted), Peer(soap)}));
    });
    if (!refused) return status;
    // The id can be dereferenced here because refused is set only after the null check in the
    // work.
    return RefuseSource(soap, static_cast<uint32_t>(*ent_id));
}

// A default query sets no restriction, in contrast to the empty source list in
// Evhost__filterEntity.
int CEvhostHandlers::Evhost__getEvents(struct soap* soap, EventInfoArrayResponse& result) {
    return Query(soap, "Evhost:getEvents", CDbEventQuery{}, result);
}

int CEvhostHandlers::Evhost__filterEntity(struct soap* soap, unsigned int* ent_id, EventInfoArrayResponse& result) {
    CDbEventQuery query;
    // A list that is set but empty selects no source and so no events; left unset, it would not
    // restrict the sources at all. A missing id must therefore still set it.
    query.actorIds = std::vector<uint32_t>();
    if (ent_id) query.actorIds->push_back(*ent_id);
    return Query(soap, "Evhost:filterEntity", query, result);
}

int CEvhostHandlers::Evhost__filterProduct(struct soap* soap, unsigned int* prod_id, EventInfoArrayResponse& result) {
    // The product list has no unset state to tell "none" from "no restriction", so a missing id is
    // answered here with an empty list and no query. Query is not reached on that path, hence the
    // separate check of the peer.
    if (!prod_id && !CheckTrusted(soap, "Evhost:filterProduct")) return Refuse(soap, "Evhost:filterProduct");
    if (!prod_id) return Serve(soap, "Evhost:filterProduct", [&] { result.return_.array = ToWireEvents(soap, {}); });
    CDbEventQuery query;
    query.productIds.push_back(*prod_id);
    return Query(soap, "Evhost:filterProduct", query, result);
}

int CEvhostHandlers::Evhost__filterLevel(struct soap* soap, int* lvl, EventInfoArrayResponse& result) {
    // A negative level is treated like a missing one; cast to unsigned, -1 would turn into the
    // level 4294967295.
    if ((!lvl || *lvl < 0) && !CheckTrusted(soap, "Evhost:filterLevel")) return Refuse(soap, "Evhost:filterLevel");
    if (!lvl || *lvl < 0)
        return Serve(soap, "Evhost:filterLevel", [&] { result.return_.array = ToWireEvents(soap, {}); });
    CDbEventQuery query;
    query.levels.push_back(static_cast<uint32_t>(*lvl));
    return Query(soap, "Evhost:filterLevel", query, result);
}

int CEvhostHandlers::Evhost__filterString(struct soap* soap, char* msg, EventInfoArrayResponse& result) {
    // Only a null text counts as missing; an empty one goes on into the query.
    if (!msg && !CheckTrusted(soap, "Evhost:filterString")) return Refuse(soap, "Evhost:filterString");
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
    if (!CheckTrusted(soap, "Evhost:countEvents")) return Refuse(soap, "Evhost:countEvents");
    return Serve(soap, "Evhost:countEvents", [&] {
        if (!col) throw MissingValue("The column (col)");
        // The filter is converted by the same ToDbQuery as in Evhost__filterEventFilter, so equal
        // arguments describe the same events in both operations.
        result.return_.array = ToWireCounts(soap, m_db.CountEvents(ToDbQuery(ent_ids, ev_flt), *col));
    });
}
