#pragma once
// What the report manager works with: its directories, the server
// configuration that names the event manager, the clock of its generations
// and the waits of its calls to the event manager.

#include "peers/CServerReportCallback.h"

#include <string>

class SOAPServerConfig;

struct ReportEnvironment {
    std::wstring reportsDirectory;  // Templates.conf, Reports_<id>.dat, the CSV files
    std::wstring programDirectory;  // the server's own library, the HTML layout and its archive
    const SOAPServerConfig* config = nullptr;
    ReportClock clock = SystemReportClock();
    int connectTimeout = CServerReportCallback::kConnectTimeout;
    int transferTimeout = CServerReportCallback::kTransferTimeout;

    // The server's: data/Reports, the program directory and its configuration.
    static ReportEnvironment ForServer(const SOAPServerConfig& config);
};
