/*
 * Prepares gSOAP contexts for TLS, as server or client. Both functions copy the texts into the
 * context's CSoapContextState, pass the runtime pointers to those copies, and wipe the password
 * once the set-up call returns. They differ in reporting failure: the server side throws, the
 * client side logs and returns the status.
 */
#include "soapruntime/SoapSsl.h"

#include "soapruntime/CSoapContextState.h"
#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <openssl/crypto.h>

namespace {

constexpr unsigned short kTlsVersions = SOAP_TLSv1_2 | SOAP_TLSv1_3;

// The runtime keeps the pointers it is given for as long as the context
// lives, so the texts live in the context's state (not in its per-call
// memory, which vCleanupSoapData frees).
const char* Keep(std::string& slot, const char* text) {
    // Storing a new text can move the buffer, so a pointer from an earlier call with the same slot
    // must not be used any more.
    slot = text ? text : "";
    return slot.empty() ? nullptr : slot.c_str();
}

// The key is loaded during set-up; the password is not needed afterwards.
void ForgetPassword(struct soap* soap, CSoapContextState& state) {
    // The runtime's pointer is dropped before its text goes. Clearing a string only sets its
    // length to 0, so the bytes are overwritten first, with a call the compiler does not optimise
    // away.
    soap->password = nullptr;
    if (!state.sslPassword.empty()) OPENSSL_cleanse(state.sslPassword.data(), state.sslPassword.size());
    state.sslPassword.clear();
}

}  // namespace

void SetupSSLServer(struct soap* soap, const char* keyFile, const char* password, const char* caFile,
                    bool requireClientCertificate) {
    if (!soap) throw Exception(L"SSL set-up without a SOAP context", -1);
    CSoapContextState* state = CSoapContextState::Of(soap);
    if (!state) throw Exception(L"Out of memory preparing the SSL context", SOAP_EOM);
    unsigned short flags = kTlsVersions;
    flags |= requireClientCertificate ? SOAP_SSL_REQUIRE_CLIENT_AUTHENTICATION : SOAP_SSL_NO_AUTHENTICATION;
    const char* key = Keep(state->sslKeyFile, keyFile);
    const char* pass = Keep(state->sslPassword, password);
    const char* ca = Keep(state->sslCaFile, caFile);
    const int rc = soap_ssl_server_context(soap, flags, key, pass, ca, nullptr, nullptr, nullptr, nullptr);
    // Runs before the status is checked, so the password is wiped on failure too; key stays valid
    // for the message below.
    ForgetPassword(soap, *state);
    if (rc != SOAP_OK) {
        std::string text;
        FormatSoapFault(soap, text);
        const int error = soap->error != SOAP_OK ? soap->error : rc;
        throw Exception(L"SSL set-up with key file \"" + Utf8ToWide(key ? key : "") + L"\" failed: " + Utf8ToWide(text),
                        error);
    }
}

int SetupSSLClient(struct soap* soap, const char* keyFile, const char* password, const char* caFile,
                   bool serverAuthentication, bool commonNameCheck) {
    // Without a context there is nowhere to store the error, so it is only returned.
    if (!soap) return SOAP_EOM;
    CSoapContextState* state = CSoapContextState::Of(soap);
    if (!state) return soap->error = SOAP_EOM;
    unsigned short flags = kTlsVersions;
    if (serverAuthentication) {
        flags |= SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION;
        // The host check matters only when the server's certificate is verified, so
        // commonNameCheck has no effect without serverAuthentication: false with true sets the
        // same flags as false with false.
        if (!commonNameCheck) flags |= SOAP_SSL_SKIP_HOST_CHECK;
    } else {
        flags |= SOAP_SSL_NO_AUTHENTICATION;
    }
    const char* key = Keep(state->sslKeyFile, keyFile);
    const char* pass = Keep(state->sslPassword, password);
    const char* ca = Keep(state->sslCaFile, caFile);
    const int rc = soap_ssl_client_context(soap, flags, key, pass, ca, nullptr, nullptr);
    ForgetPassword(soap, *state);
    if (rc != SOAP_OK) {
        std::string text;
        FormatSoapFault(soap, text);
        KVLOG(KvLogError, L"SSL client set-up failed: " << Utf8ToWide(text));
    }
    return rc;
}
