#include "core/ServerReportCaches.h"

#include "core/AgentWireConversions.h"

#include "plugins/PluginContainer.h"

#include "corlibw/CriticalSection.h"

namespace {

template <class Map, class Value>
bool Differs(const Map& cache, int32_t key, const Value& value) {
    auto it = cache.find(key);
    return it == cache.end() ? !(value == Value{}) : !(it->second == value);
}

}  // namespace

void ServerReportCaches::GatherVersions(PluginContainer& container, VersionReport& report) {
    CriticalSectionLock hold(container);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        report.generation = m_nextGeneration++;
    }
    for (const auto& [productId, entry] : container.GetEntries()) {
        EnterprisePlugin* plugin = entry.plugin;
        if (!plugin) continue;

        ProductRecord product;
        plugin->getProductVersions(product);
        std::vector<ProductRecord> modules;
        plugin->getProductVersionInfo(modules);

        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (Differs(m_productVersions, productId, product)) report.changed = true;
            if (Differs(m_moduleVersions, productId, modules)) report.changed = true;
        }

        VersionInfo info;
        info.progid = static_cast<xsd__uint>(product.productId);
        info.componentName = product.moduleName;
        info.version = product.version;
        info.details = product.details;
        report.productVersions.push_back(std::move(info));

        const size_t first = report.moduleVersions.size();
        ConvertVersionInfoList(modules, report.moduleVersions);
        for (size_t i = first; i < report.moduleVersions.size(); ++i)
            report.moduleVersions[i].progid = static_cast<xsd__uint>(productId);

        report.products[productId] = std::move(product);
        report.modules[productId] = std::move(modules);
    }
}

void ServerReportCaches::GatherStatus(PluginContainer& container, StatusReport& report) {
    CriticalSectionLock hold(container);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        report.generation = m_nextGeneration++;
    }
    for (const auto& [productId, entry] : container.GetEntries()) {
        EnterprisePlugin* plugin = entry.plugin;
        if (!plugin) continue;
        if (plugin->getInterfaceVersion() < PLUGIN_VERSION_STATUS_CALLBACK) continue;

        std::vector<PluginModuleStatus> modules;
        plugin->getModuleStatus(modules);
        int32_t state = 0;
        plugin->getProductStatus(state);

        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (Differs(m_moduleStates, productId, modules)) report.changed = true;
            if (Differs(m_productStates, productId, state)) report.changed = true;
        }

        ConvertModuleStatusList(modules, productId, report.moduleStatus);

        ProductStatus status;
        status.product_id = productId;
        status.error_status = state;
        report.productStatus.push_back(std::move(status));

        report.products[productId] = state;
        report.modules[productId] = std::move(modules);
    }
}

void ServerReportCaches::CommitVersions(const VersionReport& report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (report.generation < m_versionsCommitted) {
        // A later report reached the server before this one: what the server
        // holds now is older than what the caches hold.
        m_productVersions.clear();
        m_moduleVersions.clear();
        return;
    }
    m_versionsCommitted = report.generation;
    for (const auto& [productId, record] : report.products) m_productVersions[productId] = record;
    for (const auto& [productId, list] : report.modules) m_moduleVersions[productId] = list;
}

void ServerReportCaches::CommitStatus(const StatusReport& report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (report.generation < m_statusCommitted) {
        m_productStates.clear();
        m_moduleStates.clear();
        return;
    }
    m_statusCommitted = report.generation;
    for (const auto& [productId, state] : report.products) m_productStates[productId] = state;
    for (const auto& [productId, list] : report.modules) m_moduleStates[productId] = list;
}
