#pragma once
// Settings of a SOAP listener (SoapSessionFactory).

#include <string>

struct soap;
struct Namespace;

// Serves one accepted connection until it closes (soap_serve or a program's
// wrapper of it); returns the runtime status of the last request.
using SoapServeFunction = int (*)(struct soap*);

struct SoapSessionFactoryConfig {
    // The namespace table of the served schema; null: the program's table
    // (KvSoapSetNamespaces), else the runtime's global one.
    const struct Namespace* namespaces = nullptr;
    SoapServeFunction serve = nullptr;
    // Address to bind to, in the ANSI code page; empty binds to every IPv4
    // address ("0.0.0.0").
    std::string bindAddress = "0.0.0.0";
    // TCP port; 0 lets the system choose (GetPort tells which).
    int port = 0;
    // Connections served at once; more are refused. 0 or less: the default.
    int sessionCount = kDefaultSessionCount;
    // SSL on the accepted connections, with the server key (PEM: key followed
    // by its certificate) and the key's password (ANSI code page).
    bool useSsl = false;
    std::string keyFile;
    std::string keyPassword;
    // With SSL: clients must present a certificate that the CA file verifies.
    bool requireClientCertificate = false;
    std::string caFile;

    static constexpr int kDefaultSessionCount = 100;
};
