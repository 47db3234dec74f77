#include "sessions/ServerServeCallbacks.h"

#include "sessions/ServerSoapDispatcher.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"

#include "enterpriseH.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

void RecordCaller(struct soap* soap) {
    if (ConnectionContext* connection = ServerSoapDispatcher::GetConnection(soap))
        connection->callerAddress = CIpAddress(GetPeerAddress(soap));
}

}  // namespace

unsigned int GetPeerAddress(struct soap* soap) {
    // The runtime fills soap->ip (host byte order) for IPv4 peers; with its
    // IPv6 support it may leave it 0, so the socket is asked then.
    if (soap->ip != 0) return htonl(static_cast<uint32_t>(soap->ip));
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (!soap_valid_socket(soap->socket)) return CIpAddress::NO_ADDRESS;
    if (::getpeername(soap->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return CIpAddress::NO_ADDRESS;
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

int ServeSynchronousConnection(struct soap* soap) {
    RecordCaller(soap);
    try {
        return soap_serve(soap);
    } catch (const CKvLocalizedException& e) {
        throw Exception(e.GetDisplayText(), e.code());
    }
}

int ServeAsynchronousConnection(struct soap* soap) {
    RecordCaller(soap);
    try {
        return soap_serve(soap);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"A request on the asynchronous port failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"A request on the asynchronous port failed: " << Utf8ToWide(e.what()));
    }
    return SOAP_FAULT;
}
