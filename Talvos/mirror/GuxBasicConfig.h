#pragma once
// The server's copy of one update mirror's own configuration: never bound to
// a file, filled only from the configuration the mirror hands over when its
// connection comes up, and read for the five settings agents, the updater
// and the automatic update mode use. The owner calls the readers under its
// own lock.

#include "service/SOAPServerConfig.h"

#include "guxinterface/GuxTypes.h"

#include <cstdint>
#include <string>

class GuxBasicConfig : public SOAPServerConfig {
public:
    // The path is empty and load false at every use.
    GuxBasicConfig(const std::wstring& path = L"", bool load = false);

    // "http_server_port" / "http_server_port_test" of "gux.communication": the
    // decimal number at the start of the value (blanks skipped), 0 when
    // missing or not a number.
    int32_t GetHttpServerPort() const;
    int32_t GetHttpServerTestPort() const;
    // "testmode" of "gux.general" / "automatic_mode" of "gux.update": "true"
    // in any case or "1".
    bool GetTestMode() const;
    bool GetAutomaticMode() const;
    // "http_server_ip" of "gux.communication" resolved to an address; when
    // that gives nothing, the bind address of "communication" ("0.0.0.0"
    // when empty).
    std::wstring GetHttpServerIp() const;

    // Replaces the whole content by the mirror's configuration, in one step
    // for readers.
    void LoadFromGuxConfiguration(const GuxConfiguration& config);
};
