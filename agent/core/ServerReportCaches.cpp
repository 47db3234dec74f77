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

// Takes the values of a report into the caches of its kind. A report older
// than the last committed one reached the server after it: what the server
// holds now is older than what the caches hold, so they are emptied.
template <class Report, class Products, class Modules>
void Commit(const Report& report, uint64_t& committed, Products& products, Modules& modules) {
    if (report.generation < committed) {
        products.clear();
        modules.clear();
        return;
    }
    committed = report.generation;
    for (const auto& [productId, value] : report.products) products[productId] = value;
    for (const auto& [productId, list] : report.modules) modules[productId] = list;
}

}  // namespace

uint64_t ServerReportCaches::NextGeneration() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextGeneration++;
}

void ServerReportCaches::GatherVersions(PluginContainer& container, VersionReport& report) {
    CriticalSectionLock hold(container);
    report.generation = NextGeneration();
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
        ConvertVersionInfo(product, info);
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
    report.generation = NextGeneration();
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
    Commit(report, m_versionsCommitted, m_productVersions, m_moduleVersions);
}

void ServerReportCaches::CommitStatus(const StatusReport& report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Commit(report, m_statusCommitted, m_productStates, m_moduleStates);
}
