#pragma once
// What the agent last reported to the server about its plug-ins, so that the
// version and status reports go out only when something changed.
//
// A report is gathered from the plug-in container (under the container's
// lock) into wire records and compared with the caches; the caches take the
// gathered values only when the caller commits them after a successful send,
// so a report whose send failed is sent again by the next call. A report that
// reaches the server after a report gathered later (two threads sending
// concurrently) leaves the server with older data than the caches hold; its
// commit then empties the caches, so that the next report is sent in full.

#include "plugins/EnterprisePlugin.h"

#include "enterpriseH.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class PluginContainer;

class ServerReportCaches {
public:
    struct VersionReport {
        std::vector<VersionInfo> productVersions;
        std::vector<VersionInfo> moduleVersions;
        bool changed = false;
        // What the caches take on commit, by product id.
        std::map<int32_t, ProductRecord> products;
        std::map<int32_t, std::vector<ProductRecord>> modules;
        uint64_t generation = 0;
    };

    struct StatusReport {
        std::vector<ProductStatus> productStatus;
        std::vector<ModuleStatus> moduleStatus;
        bool changed = false;
        std::map<int32_t, int32_t> products;
        std::map<int32_t, std::vector<PluginModuleStatus>> modules;
        uint64_t generation = 0;
    };

    // Asks every plug-in of the container, in ascending product id, holding
    // the container's lock; exceptions of the plug-ins pass through.
    void GatherVersions(PluginContainer& container, VersionReport& report);
    // Plug-ins below interface version 1700 take no part.
    void GatherStatus(PluginContainer& container, StatusReport& report);

    void CommitVersions(const VersionReport& report);
    void CommitStatus(const StatusReport& report);

private:
    // The number of the next report gathered (reports are numbered in the
    // order of their gathering).
    uint64_t NextGeneration();

    std::mutex m_mutex;
    uint64_t m_nextGeneration = 1;
    uint64_t m_versionsCommitted = 0;
    uint64_t m_statusCommitted = 0;
    std::map<int32_t, ProductRecord> m_productVersions;
    std::map<int32_t, std::vector<ProductRecord>> m_moduleVersions;
    std::map<int32_t, int32_t> m_productStates;
    std::map<int32_t, std::vector<PluginModuleStatus>> m_moduleStates;
};
