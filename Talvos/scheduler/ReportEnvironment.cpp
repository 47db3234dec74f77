/*
 * Fills a ReportEnvironment for the server; it keeps only config's address, so the configuration
 * must outlive its use.
 */
#include "scheduler/ReportEnvironment.h"

#include "service/ServerPaths.h"

ReportEnvironment ReportEnvironment::ForServer(const SOAPServerConfig& config) {
    ReportEnvironment environment;
    environment.reportsDirectory = GetReportsDirectory();
    environment.programDirectory = GetServerPath();
    environment.config = &config;
    return environment;
}
