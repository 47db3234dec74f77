#include "sessions/CEvhostOperations.h"

#include "sessions/CEvhostClient.h"
#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"

#include "EnterpriseEvhost.h"

#include "corlibw/Exception.h"
#include "service/CKvLocalizedException.h"

#include <new>

namespace {

// Runs work with the event manager's client. Its failures reach the console
// as faults whose text names the event manager (and its address) before the
// event manager's own error, as the localized exception displays itself.
template <class Work>
void WithEventManager(Work work) {
    try {
        CEvhostClient::Call call;
        work(call);
    } catch (const CKvLocalizedException& e) {
        throw Exception(e.GetDisplayText(), e.code());
    }
}

// Runs one query on the event manager's client and copies its events, in the
// event manager's order, into memory of the reply's context: the client's
// context is released by the next caller as soon as the lock is left, while
// this reply is still to be written. The reply always carries the array,
// empty when the event manager found nothing.
template <class Query>
int PassQuery(struct soap* soap, EventInfoArrayResponse& result, Query query) {
    if (!LookupConsoleSession(soap)) return SOAP_OK;
    std::vector<EventInfo>* events = soap_new_std__vectorTemplateOfEventInfo(soap, -1);
    if (!events) throw std::bad_alloc();
    WithEventManager([&](const CEvhostClient::Call& call) {
        EventInfoArrayResponse answer;
        answer.return_.array = nullptr;
        call.Check(query(call.Client(), answer));
        if (answer.return_.array) *events = *answer.return_.array;
    });
    result.return_.array = events;
    return SOAP_OK;
}

}  // namespace

int CEvhostOperations::Get_Evhost__filterLevel(struct soap* soap, int* lvl, EventInfoArrayResponse& result) {
    return PassQuery(soap, result, [&](EnterpriseEvhost& client, EventInfoArrayResponse& answer) {
        return client.filterLevel(lvl, answer);
    });
}

int CEvhostOperations::Get_Evhost__filterString(struct soap* soap, char* name, EventInfoArrayResponse& result) {
    return PassQuery(soap, result, [&](EnterpriseEvhost& client, EventInfoArrayResponse& answer) {
        return client.filterString(name, answer);
    });
}

int CEvhostOperations::Get_Evhost__filterEntity(struct soap* soap, unsigned int* ent, EventInfoArrayResponse& result) {
    return PassQuery(soap, result, [&](EnterpriseEvhost& client, EventInfoArrayResponse& answer) {
        return client.filterEntity(ent, answer);
    });
}

int CEvhostOperations::Get_Evhost__noFilter(struct soap* soap, EventInfoArrayResponse& result) {
    return PassQuery(soap, result, [&](EnterpriseEvhost& client, EventInfoArrayResponse& answer) {
        return client.getEvents(answer);
    });
}

int CEvhostOperations::Get_Evhost__filterProductID(struct soap* soap, unsigned int* product_id,
                                                   EventInfoArrayResponse& result) {
    return PassQuery(soap, result, [&](EnterpriseEvhost& client, EventInfoArrayResponse& answer) {
        return client.filterProduct(product_id, answer);
    });
}

int CEvhostOperations::Evhost_DeleteReports(struct soap* soap, std::vector<int>* evids, struct empty*) {
    if (!LookupConsoleSession(soap)) return SOAP_OK;
    // An absent list is the empty list; it is still passed on.
    const std::vector<int> ids = evids ? *evids : std::vector<int>();
    WithEventManager([&](const CEvhostClient::Call& call) {
        struct empty out;
        call.Check(call.Client().deleteReports(ids, &out));
    });
    return SOAP_OK;
}

int CEvhostOperations::Evhost_DeleteAllReports(struct soap* soap, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->CheckDeleteAllEvents();
    WithEventManager([&](const CEvhostClient::Call& call) {
        struct empty out;
        call.Check(call.Client().deleteAllReports(&out));
    });
    return SOAP_OK;
}
