#include "sessions/ServerServeCallbacks.h"

#include "sessions/CAsyncKeepAliveChecker.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSoapServeSuccessEventID.h"
#include "sessions/ServerSessionFactory.h"
#include "sessions/ServerSoapDispatcher.h"

#include "nodes/CAsyncReplyQueue.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/ComponentTable.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapServeLoop.h"

#include "enterpriseH.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

CKvSessionManager* ManagerOf(const ConnectionContext& connection) {
    return connection.listener ? &connection.listener->GetSessionManager() : nullptr;
}

// Whether the connection serves a session that exists: bound to it on the
// synchronous port, or its asynchronous channel from the session's login
// address.
bool ActsForSession(const ConnectionContext& connection) {
    if (connection.sessionBound) return true;
    if (connection.sessionNumber == 0 || !connection.listener || !connection.listener->IsAsync()) return false;
    CKvSessionManager* manager = ManagerOf(connection);
    std::shared_ptr<CKvSession> session = manager ? manager->FindSession(connection.sessionNumber) : nullptr;
    return session && session->GetLoginAddress().GetAddress() == connection.callerAddress.GetAddress();
}

constexpr uint32_t kSessionEndedOnFailure = 5015;
constexpr uint32_t kSessionNotEndedOnFailure = 5016;
constexpr uint32_t kRequestFailed = 7641;

void RecordCaller(struct soap* soap) {
    if (ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap)) {
        connection->callerAddress = CIpAddress(GetPeerAddress(soap));
        if (connection->link) connection->link->SetPeerAddress(connection->callerAddress);
    }
}

// Called by the runtime after each request whose answer was sent: an
// asynchronous answer that went out leaves nothing to put back. A connection
// that acts for a session from now on (a login or re-attach on the
// synchronous port, the asynchronous channel of a session) counts as logged
// in for the runtime's admission bounds.
int AnswerSent(struct soap* soap) {
    ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
    if (connection && connection->pendingReplies) connection->pendingReplies->trees.clear();
    if (connection && !KvSoapIsLoggedIn(soap) && ActsForSession(*connection)) KvSoapSetLoggedIn(soap, true);
    if (connection && connection->chainedServeLoop) return connection->chainedServeLoop(soap);
    return SOAP_OK;
}

void HookAnswerSent(struct soap* soap) {
    ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
    if (!connection || soap->fserveloop == AnswerSent) return;
    connection->chainedServeLoop = soap->fserveloop;
    soap->fserveloop = AnswerSent;
}

// The trees of an answer that could not be written go back into the queue.
void PutBackUndelivered(ConnectionContext& connection) {
    if (!connection.pendingReplies || connection.pendingReplies->trees.empty()) return;
    if (std::shared_ptr<CAsyncReplyQueue> queue = connection.pendingReplies->queue.lock())
        queue->PutBackFront(std::move(connection.pendingReplies->trees));
    connection.pendingReplies->trees.clear();
}

// Ends the session bound to a connection that has closed or broken.
void ReportFailure(struct soap* soap, ConnectionContext& connection) {
    CKvSessionManager* manager = ManagerOf(connection);
    if (!manager) return;
    std::shared_ptr<CKvSession> session = manager->FindSession(connection.sessionNumber);
    if (!session) return;
    if (connection.link) session->GetSessionThread().ForgetContext(connection.link.get());
    CKvLocalizedException failure(GetComponentDisplayName(KV_COMPONENT_SERVER), soap->error, nullptr, -1);
    failure.AssignSoapFault(soap, "");
    std::wstring userName = L"?";
    if (std::optional<CUserAccount> account = session->GetUserAccount()) userName = account->m_userName;
    CKvLocalizedLogFile& log = manager->GetServerService();
    log.Report(KvLogWarning, kRequestFailed, userName, connection.callerAddress.ToString(), failure.GetDisplayText());
    if (manager->EndSession(connection.callerAddress, connection.sessionNumber))
        log.Report(KvLogInfo, kSessionEndedOnFailure);
    else
        log.Report(KvLogWarning, kSessionNotEndedOnFailure);
}

}  // namespace

unsigned int GetPeerAddress(struct soap* soap) {
    // The runtime fills soap->ip (host byte order) for IPv4 peers; with its
    // IPv6 support it may leave it 0, so the socket is asked then.
    if (soap->ip != 0) return htonl(static_cast<uint32_t>(soap->ip));
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (!soap_valid_socket(soap->socket)) return CIpAddress::NO_ADDRESS;
    if (::getpeername(soap->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return CIpAddress::NO_ADDRESS;
    if (address.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr;
    if (address.ss_family == AF_INET6) {
        const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            uint32_t v4;
            std::memcpy(&v4, a6.s6_addr + 12, sizeof(v4));
            return v4;
        }
    }
    return CIpAddress::NO_ADDRESS;
}

namespace {

// Whether a failed request could not be read as the operation it names: its
// XML or a value in it does not parse, or its envelope is not one we serve.
// The operation never ran, so the answer is not a fault of the server's own.
bool IsUnreadableRequest(int error) {
    return soap_xml_error_check(error) || error == SOAP_VERSIONMISMATCH || error == SOAP_MUSTUNDERSTAND ||
           error == SOAP_DATAENCODINGUNKNOWN;
}

// One request of the synchronous port: a localized exception goes on as an
// Exception with its display text and code, which the serve loop answers
// with a fault. An unreadable request on a connection bound to a session is
// answered with its fault and ends the connection, and with it the session;
// a request the server answered with a fault of its own (or an unknown
// operation) leaves both open.
int ServeSynchronousRequest(struct soap* soap) {
    int status;
    try {
        status = soap_serve_request(soap);
    } catch (const CKvLocalizedException& e) {
        throw Exception(e.GetDisplayText(), e.code());
    }
    if (status != SOAP_OK && IsUnreadableRequest(soap->error)) {
        const ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
        if (connection && connection->sessionBound) soap->keep_alive = 0;
    }
    return status;
}

// One request of the asynchronous port: the trees of an answer that failed
// go back into their queue before the next request.
int ServeAsynchronousRequest(struct soap* soap) {
    ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
    try {
        const int status = soap_serve_request(soap);
        if (status != SOAP_OK && connection) PutBackUndelivered(*connection);
        return status;
    } catch (const CKvLocalizedException& e) {
        if (connection) PutBackUndelivered(*connection);
        throw Exception(e.GetDisplayText(), e.code());
    } catch (...) {
        if (connection) PutBackUndelivered(*connection);
        throw;
    }
}

}  // namespace

int ServeSynchronousConnection(struct soap* soap) {
    RecordCaller(soap);
    HookAnswerSent(soap);
    const int status = KvSoapServe(soap, ServeSynchronousRequest);
    ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
    if (!connection) return SOAP_OK;
    PutBackUndelivered(*connection);
    if (connection->dispatcher)
        connection->dispatcher->GetEventListeners().Signal(CSoapServeSuccessEventID(status == SOAP_OK));
    // Fault answers of the server's own leave the connection and its session
    // alone; once a connection bound to a session has closed or broken (an
    // unreadable request closes it), the session ends with it.
    if (connection->sessionBound) {
        try {
            ReportFailure(soap, *connection);
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"Ending the session of a closed connection failed: " << e.text());
        }
    }
    return SOAP_OK;
}

int ServeAsynchronousConnection(struct soap* soap) {
    RecordCaller(soap);
    HookAnswerSent(soap);
    int status = SOAP_FAULT;
    try {
        status = KvSoapServe(soap, ServeAsynchronousRequest);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"A request on the asynchronous port failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"A request on the asynchronous port failed: " << Utf8ToWide(e.what()));
    }
    ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap);
    if (!connection) return status;
    PutBackUndelivered(*connection);
    if (CKvSessionManager* manager = ManagerOf(*connection)) {
        if (std::shared_ptr<CKvSession> session = manager->FindSession(connection->sessionNumber))
            if (connection->link) session->GetSessionThread().ForgetContext(connection->link.get());
    }
    return status;
}
