#include "soapruntime/SoapServeLoop.h"

#include "soapruntime/CSoapContextState.h"
#include "soapruntime/CSoapPeerLogLimiter.h"
#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <stdsoap2.h>

#include <chrono>
#include <exception>
#include <string>

#include <poll.h>
#include <sys/socket.h>

namespace {

// How long and how much of a refused request's rest is read before closing.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr size_t kDrainBytes = size_t(4) << 20;

// Failures of the connection itself: nothing more can be read or sent.
bool IsConnectionFailure(int error) {
    switch (error) {
    case SOAP_EOF:
    case SOAP_TCP_ERROR:
    case SOAP_SSL_ERROR:
    case SOAP_EOM:
    case SOAP_HTTP_ERROR: return true;
    default: return false;
    }
}

std::wstring PeerOf(const struct soap* soap) { return Utf8ToWide(soap->host); }

void LogTimedOut(struct soap* soap, const CSoapContextState* state) {
    if (!state || !state->timedOut) return;
    if (!CSoapPeerLogLimiter::Allow("timeout", soap->host)) return;
    KVLOG(KvLogInfo, L"Connection from " << PeerOf(soap) << L" closed: no complete request within "
                                         << state->requestTimeout << L" s");
}

// Reads what is left of a request after its dispatch failed (the rest of the
// operation's element, the body, the envelope and its attachments), so that
// the connection can serve the next one. False when the rest cannot be read.
bool SkipRestOfRequest(struct soap* soap, unsigned int bodyLevel) {
    soap->error = SOAP_OK;
    // A start tag read ahead that closes itself ("<x/>") is a whole element:
    // the end-tag search would count it as open.
    if (soap->peeked && !soap->body) soap->peeked = 0;
    while (soap->level > bodyLevel) {
        if (soap_element_end_in(soap, nullptr)) return false;
    }
    return soap_body_end_in(soap) == SOAP_OK && soap_envelope_end_in(soap) == SOAP_OK && soap_end_recv(soap) == SOAP_OK;
}

// soap_send_fault without ending the connection: the answer says
// "keep-alive" when the connection stays open. The request's SOAP header is
// never echoed.
int SendFaultKeepingConnection(struct soap* soap) {
    const int status = soap->error;
    soap_set_fault(soap);
    soap->header = nullptr;
    soap->error = SOAP_OK;
    soap->encodingStyle = nullptr;
    soap_serializefault(soap);
    (void)soap_begin_count(soap);
    if (soap->mode & SOAP_IO_LENGTH) {
        if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) || soap_putfault(soap) ||
            soap_body_end_out(soap) || soap_envelope_end_out(soap))
            return soap->error;
    }
    (void)soap_end_count(soap);
    if (soap_response(soap, status) || soap_envelope_begin_out(soap) || soap_putheader(soap) ||
        soap_body_begin_out(soap) || soap_putfault(soap) || soap_body_end_out(soap) || soap_envelope_end_out(soap) ||
        soap_end_send(soap))
        return soap->error;
    return SOAP_OK;
}

// Answers a request that ends its connection with its fault, then closes
// in order: the sending side first, then what the peer still sends is read
// and dropped for a moment, so that closing over unread input does not
// reset the connection before the peer has read the fault.
int AnswerAndClose(struct soap* soap, int status) {
    soap->keep_alive = 0;
    soap->error = status;
    if (SendFaultKeepingConnection(soap) == SOAP_OK && soap_valid_socket(soap->socket)) {
        ::shutdown(soap->socket, SHUT_WR);
        const auto end = std::chrono::steady_clock::now() + kDrainTime;
        size_t drained = 0;
        char buffer[16384];
        while (drained < kDrainBytes) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd ready{soap->socket, POLLIN, 0};
            if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = ::recv(soap->socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            drained += static_cast<size_t>(n);
        }
    }
    soap->error = status;
    soap_closesock(soap);
    return status;
}

// Runs the request function; an exception that leaves it becomes the fault
// of the request.
int Dispatch(struct soap* soap, SoapRequestFunction serveRequest) {
    auto answer = [soap](const std::string& text, int32_t code) {
        KVLOG(KvLogWarning,
              L"Request from " << PeerOf(soap) << L" failed: " << Utf8ToWide(text) << L" (" << code << L")");
        return BuildSoapFault(soap, text, code);
    };
    try {
        if (serveRequest(soap)) return soap->error ? soap->error : SOAP_FAULT;
        if (soap->fserveloop && soap->fserveloop(soap)) return soap->error;
        return SOAP_OK;
    } catch (const Exception& e) {
        return answer(e.what(), e.code());
    } catch (const std::exception& e) {
        return answer(e.what(), -1);
    }
}

}  // namespace

int KvSoapServe(struct soap* soap, SoapRequestFunction serveRequest) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    soap->keep_alive = soap->max_keep_alive + 1;
    do {
        if (soap->keep_alive > 0 && soap->max_keep_alive > 0) soap->keep_alive--;
        if (soap_begin_serve(soap)) {
            // A request cut off by the time-out ends the connection, whatever
            // the runtime made of the missing rest.
            if (state && state->timedOut) {
                LogTimedOut(soap, state);
                soap->keep_alive = 0;
                soap->error = SOAP_EOF;
                soap_closesock(soap);
                return SOAP_EOF;
            }
            // soap_begin_serve has answered and closed already.
            if (soap->error >= SOAP_STOP) continue;
            return soap->error;
        }
        const unsigned int bodyLevel = soap->level;
        if (Dispatch(soap, serveRequest) == SOAP_OK || soap->error == SOAP_OK || soap->error >= SOAP_STOP) continue;

        int status = soap->error;
        // A bound of the runtime refused the request; reading on found the
        // input cut off there. The fault is the refusal's.
        if (state && state->refused && IsConnectionFailure(status)) status = SOAP_SYNTAX_ERROR;
        soap_set_fault(soap);
        bool complete = state && state->requestComplete;
        if (!complete && state && !state->refused && !state->timedOut && !IsConnectionFailure(status) &&
            soap_valid_socket(soap->socket)) {
            complete = SkipRestOfRequest(soap, bodyLevel);
        }
        soap->error = status;
        if (!complete || !soap->keep_alive || !soap_valid_socket(soap->socket)) {
            LogTimedOut(soap, state);
            // Input left unread (a refused or unreadable request) must not
            // reset the connection before the fault is read.
            if (complete || IsConnectionFailure(status) || (state && state->timedOut) ||
                !soap_valid_socket(soap->socket))
                return soap_send_fault(soap);
            return AnswerAndClose(soap, status);
        }
        if (SendFaultKeepingConnection(soap) != SOAP_OK) {
            const int failed = soap->error;
            soap->keep_alive = 0;
            soap_closesock(soap);
            return failed;
        }
        // What the failed request left behind goes before the next one.
        soap_destroy(soap);
        soap_end(soap);
        if (state) state->ReleaseTransferData();
        soap->error = status;
    } while (soap->keep_alive);
    return SOAP_OK;
}
