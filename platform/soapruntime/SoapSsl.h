#pragma once
// SSL set-up of SOAP contexts (OpenSSL under the runtime). Key files are PEM
// files holding the private key followed by its certificate (chain). Empty or
// null texts mean "none". Passwords are never logged.

#include <stdsoap2.h>

#include <string>

// Prepares the listener context of a server for SSL connections: its key file
// and the key's password, optionally a CA file against which client
// certificates are verified, and whether clients must present one. Throws
// Exception with the runtime's reason (and its error number as code) when the
// key or certificate cannot be used.
void SetupSSLServer(struct soap* soap, const char* keyFile, const char* password, const char* caFile,
                    bool requireClientCertificate);
inline void SetupSSLServer(struct soap* soap, const std::string& keyFile, const std::string& password,
                           const std::string& caFile, bool requireClientCertificate) {
    SetupSSLServer(soap, keyFile.c_str(), password.c_str(), caFile.c_str(), requireClientCertificate);
}

// Prepares a client context for https endpoints, once, right after it is
// made: an optional client key and its password, the CA file against which
// the server is verified (none: the system's trusted authorities), whether
// the server must present a trusted certificate, and whether that certificate
// must name the host of the endpoint. Without server authentication no
// certificate is checked. TLS 1.2 or later. Returns SOAP_OK or the runtime's
// error (logged).
int SetupSSLClient(struct soap* soap, const char* keyFile, const char* password, const char* caFile,
                   bool serverAuthentication, bool commonNameCheck);
inline int SetupSSLClient(struct soap* soap, const std::string& keyFile, const std::string& password,
                          const std::string& caFile, bool serverAuthentication, bool commonNameCheck) {
    return SetupSSLClient(soap, keyFile.c_str(), password.c_str(), caFile.c_str(), serverAuthentication,
                          commonNameCheck);
}
