#pragma once
// The records of the update-mirror client library (GuxInterface.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The settings of one channel to a mirror. The members stand in the order
// the server fills them; those it leaves at 0, false or empty carry what the
// library needs beyond the address:
//
//   url                 "https://host:port" (or http), ANSI code page
//   timeout             seconds to connect and without progress while sending
//                       or receiving; 0: connect within 10 s, no receive limit
//   pollIntervalMs      asynchronous channel: pause between two polls of the
//                       notification handler; 0: 1000 ms
//   maxBackoffMs        longest wait before the handler tries to reopen a lost
//                       session (the wait doubles from pollIntervalMs); 0: 60 s
//   serverAuthentication  https: the mirror must present a certificate that
//                       caFile (or the system's authorities) verifies
//   hostNameCheck       with serverAuthentication: the certificate must name
//                       the host of the URL
//   caFile              the authorities to verify with; empty: the system's
//   useProxy, proxyHost, proxyPort   an HTTP proxy for the channel
//   useClientKey, clientKeyFile, clientKeyPassword
//                       a client key (PEM, key then certificate) and its
//                       password; without useClientKey no key is presented
struct GuxCommunicationConfig {
    GuxCommunicationConfig() = default;
    // "https://" + host + ":" + port (decimal, a minus sign when negative),
    // the other members at their defaults.
    GuxCommunicationConfig(const std::wstring& host, int32_t port);

    std::string url;
    int32_t timeout = 10;
    int32_t pollIntervalMs = 0;
    int32_t maxBackoffMs = 0;
    bool serverAuthentication = false;
    bool hostNameCheck = true;
    std::string caFile;
    bool useProxy = false;
    std::string proxyHost;
    int32_t proxyPort = 0;
    bool useClientKey = false;
    std::string clientKeyFile;
    std::string clientKeyPassword;
};

// A mirror's configuration: sections in the mirror's order, each with its
// key/value pairs in order.
struct GuxConfigurationSection {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> values;
};
using GuxConfiguration = std::vector<GuxConfigurationSection>;

struct GuxMirroredProduct {
    // Which products a query means: the server asks with 1 when the mirror
    // runs in test mode, else 0. The number travels unchanged as the wire's
    // mirrored-products type (0 "eMirroredProducts", 1
    // "eMirroredProductsRelease"); what the mirror makes of 1 is its own
    // matter.
    enum MirrorType : int32_t { MirrorTypeDefault = 0, MirrorTypeTestMode = 1 };

    std::wstring name;
    uint32_t id = 0;
};

struct GuxMirroredProductVersion {
    std::wstring productName;
    std::wstring versionName;
    std::wstring version;
    uint32_t lastUpdate = 0;
    bool dirty = false;
};

// A notification of the mirror, as the handler hands it on.
struct GuxAsyncData {
    int32_t type = 0;
    std::wstring param1;
    std::wstring param2;
};
