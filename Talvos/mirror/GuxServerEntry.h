#pragma once
// One configured update mirror in the server's list of mirror connections.

#include <cstdint>
#include <string>

struct GuxServerEntry {
    std::wstring serverName;            // host name of the mirror
    int32_t port = 7050;                // synchronous channel
    int32_t asyncPort = 7051;           // asynchronous channel
    bool serverAuthentication = false;  // "ssl_server_auth_enable"
    bool commonNameCheck = true;        // "ssl_server_auth_cn_check_enable"
    std::wstring loginPassword;         // in clear in memory only

    // All six fields equal, texts compared exactly.
    bool operator==(const GuxServerEntry& other) const = default;
};
