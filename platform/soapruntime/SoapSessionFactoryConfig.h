#pragma once
// Settings of a SOAP listener (SoapSessionFactory).

#include <cstdint>
#include <string>

struct soap;
struct Namespace;

// Serves one accepted connection until it closes (KvSoapServe or a program's
// wrapper of it); returns the runtime status of the last request.
using SoapServeFunction = int (*)(struct soap*);
// Dispatches one request whose envelope and body have been opened
// (soap_serve_request of the generated code).
using SoapRequestFunction = int (*)(struct soap*);

struct SoapSessionFactoryConfig {
    // The namespace table of the served schema; null: the program's table
    // (KvSoapSetNamespaces), else the runtime's global one.
    const struct Namespace* namespaces = nullptr;
    // The connection's serve function; without one, KvSoapServe with
    // serveRequest.
    SoapServeFunction serve = nullptr;
    SoapRequestFunction serveRequest = nullptr;
    // Address to bind to, in the ANSI code page; empty binds to every IPv4
    // address ("0.0.0.0").
    std::string bindAddress = "0.0.0.0";
    // TCP port; 0 lets the system choose (GetPort tells which).
    int port = 0;
    // Connections served at once; more are refused. 0 or less: the default.
    int sessionCount = kDefaultSessionCount;
    // Seconds a request may take from its first byte until it has arrived
    // completely; a connection that has not logged in gets the same time for
    // the wait before it. A connection that misses it is closed. 0 or less:
    // the default.
    int requestTimeout = kDefaultRequestTimeout;
    // Connections waiting to be accepted (the listen queue). 0 or less: the
    // default.
    int backlog = kDefaultBacklog;
    // For a listener whose peers log in: the largest request of a connection
    // that has not logged in (KvSoapSetLoggedIn), e.g. kSoapAnonymousMaxBytes.
    // 0: no bound beyond the context's own limit (peers that never log in).
    uint64_t anonymousMaxBytes = 0;
    // SSL on the accepted connections, with the server key (PEM: key followed
    // by its certificate) and the key's password (ANSI code page).
    bool useSsl = false;
    std::string keyFile;
    std::string keyPassword;
    // With SSL: clients must present a certificate that the CA file verifies.
    bool requireClientCertificate = false;
    std::string caFile;

    static constexpr int kDefaultSessionCount = 100;
    static constexpr int kDefaultRequestTimeout = 10;
    static constexpr int kDefaultBacklog = 1024;
};
