#include "mirror/AutomaticUpdateModeHandler.h"

#include "nodes/CNodeContainer.h"
#include "nodes/IComputerJobs.h"
#include "nodes/NodeTreeMessages.h"
#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <algorithm>
#include <set>

namespace {

bool Contains(const std::vector<GuxServerEntry>& list, const GuxServerEntry& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

AutomaticUpdateModeHandler::AutomaticUpdateModeHandler(const std::vector<GuxServerEntry>& entries, Settings settings)
    : m_settings(std::move(settings)) {
    if (!m_settings.channels) m_settings.channels = SoapGuxChannelFactory();
    InitGuxInterface(entries);
}

AutomaticUpdateModeHandler::~AutomaticUpdateModeHandler() {
    std::map<std::wstring, std::shared_ptr<VekServerGuxInterface>> mirrors;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        mirrors.swap(m_mirrors);
    }
    for (auto& [name, mirror] : mirrors) mirror->Shutdown();
    mirrors.clear();
}

std::shared_ptr<VekServerGuxInterface> AutomaticUpdateModeHandler::MakeMirror(const GuxServerEntry& entry) {
    auto channel = [&](int32_t port) {
        GuxCommunicationConfig config(entry.serverName, port);
        config.serverAuthentication = entry.serverAuthentication;
        config.hostNameCheck = entry.commonNameCheck;
        config.caFile = m_settings.caFile;
        config.pollIntervalMs = m_settings.pollIntervalMs;
        config.maxBackoffMs = m_settings.maxBackoffMs;
        return config;
    };
    GuxCommunicationConfig sync = channel(entry.port);
    GuxCommunicationConfig async = channel(entry.asyncPort);
    async.timeout = 0;  // a poll waits as long as the mirror keeps it
    if (!entry.serverAuthentication)
        KVLOG(KvLogWarning,
              L"The update mirror " << entry.serverName << L" is reached without checking its certificate");
    auto mirror = std::make_shared<VekServerGuxInterface>(this, entry.serverName, sync, async, m_settings.channels);
    try {
        mirror->setServerUserDataString(m_settings.clientType);
        mirror->initializeSession(entry.loginPassword);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, NodeMessagePortable(6500, entry.serverName, e.GetDisplayText()));
    }
    mirror->startNotificationHandler();
    return mirror;
}

void AutomaticUpdateModeHandler::InitGuxInterface(const std::vector<GuxServerEntry>& entries) {
    std::lock_guard<std::mutex> init(m_initMutex);
    std::vector<GuxServerEntry> added;
    std::vector<std::shared_ptr<VekServerGuxInterface>> removed;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const GuxServerEntry& entry : m_entries) {
            if (Contains(entries, entry)) continue;
            changed = true;
            auto found = m_mirrors.find(entry.serverName);
            if (found == m_mirrors.end()) continue;
            removed.push_back(found->second);
            m_mirrors.erase(found);
        }
        std::set<std::wstring> names;
        for (const GuxServerEntry& entry : entries) {
            const bool first = names.insert(entry.serverName).second;
            if (Contains(m_entries, entry)) continue;
            changed = true;
            if (!first || m_mirrors.count(entry.serverName)) {
                KVLOG(KvLogWarning,
                      L"The update mirror " << entry.serverName << L" is configured twice; the first entry is used");
                continue;
            }
            added.push_back(entry);
        }
    }
    if (changed && m_settings.postMirrorListChanged) m_settings.postMirrorListChanged();

    // Removed mirrors end outside the lock: their workers may wait for it.
    for (auto& mirror : removed) {
        DropConsoleSessions(mirror->GetServerName());
        mirror->Shutdown();
        mirror.reset();
    }

    std::vector<std::shared_ptr<VekServerGuxInterface>> made;
    auto insertMade = [&] {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& mirror : made) m_mirrors.emplace(mirror->GetServerName(), mirror);
    };
    try {
        for (const GuxServerEntry& entry : added) made.push_back(MakeMirror(entry));
    } catch (...) {
        insertMade();
        throw;
    }
    insertMade();
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries = entries;
}

std::shared_ptr<VekServerGuxInterface> AutomaticUpdateModeHandler::FindMirror(const std::wstring& serverName) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_mirrors.find(serverName);
    if (found == m_mirrors.end()) throw MakeNodeException(7740, serverName);
    return found->second;
}

bool AutomaticUpdateModeHandler::HasMirror(const std::wstring& serverName) {
    try {
        return FindMirror(serverName) != nullptr;
    } catch (...) {
        return false;
    }
}

bool AutomaticUpdateModeHandler::IsTestMode(const std::wstring& serverName) {
    return FindMirror(serverName)->GetTestMode();
}

bool AutomaticUpdateModeHandler::IsConnected(const std::wstring& serverName) {
    return FindMirror(serverName)->IsConnected();
}

bool AutomaticUpdateModeHandler::IsUpdating(const std::wstring& serverName) {
    return FindMirror(serverName)->IsUpdating();
}

std::wstring AutomaticUpdateModeHandler::GetHttpServerIp(const std::wstring& serverName) {
    return FindMirror(serverName)->GetHttpServerIp();
}

int32_t AutomaticUpdateModeHandler::GetHttpServerPort(const std::wstring& serverName) {
    return FindMirror(serverName)->GetHttpServerPort();
}

int32_t AutomaticUpdateModeHandler::GetHttpServerTestPort(const std::wstring& serverName) {
    return FindMirror(serverName)->GetHttpServerTestPort();
}

void AutomaticUpdateModeHandler::ListMirrors(std::vector<std::wstring>& names) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [name, mirror] : m_mirrors) names.push_back(name);
}

std::vector<GuxServerEntry> AutomaticUpdateModeHandler::GetEntries() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
}

void AutomaticUpdateModeHandler::ListAutomaticMirrors(std::vector<std::wstring>& names) {
    for (const auto& mirror : Mirrors())
        if (mirror->GetAutomaticMode()) names.push_back(mirror->GetServerName());
}

void AutomaticUpdateModeHandler::SettingsView::GetAutomaticUpdateMode(std::vector<std::wstring>& serverNames) {
    m_owner.ListAutomaticMirrors(serverNames);
}

bool AutomaticUpdateModeHandler::SettingsView::IsTestMode(const std::wstring& serverName) {
    return m_owner.HasMirror(serverName) && m_owner.IsTestMode(serverName);
}

bool AutomaticUpdateModeHandler::SettingsView::GetHttpServerPort(const std::wstring& serverName, uint16_t& port) {
    if (!m_owner.HasMirror(serverName)) return false;
    const int32_t value = m_owner.GetHttpServerPort(serverName);
    port = value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
    return true;
}

bool AutomaticUpdateModeHandler::GetAutomaticPackageSync() const {
    return m_settings.automaticPackageSync && m_settings.automaticPackageSync();
}

void AutomaticUpdateModeHandler::DropConsoleSessions(const std::wstring& serverName) {
    if (m_settings.dropConsoleSessions) m_settings.dropConsoleSessions(serverName);
}

std::vector<std::shared_ptr<VekServerGuxInterface>> AutomaticUpdateModeHandler::Mirrors() {
    std::vector<std::shared_ptr<VekServerGuxInterface>> mirrors;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [name, mirror] : m_mirrors) mirrors.push_back(mirror);
    return mirrors;
}

bool AutomaticUpdateModeHandler::HasUpdateFilesForProduct(const std::wstring& serverName, uint32_t productId) {
    const std::shared_ptr<VekServerGuxInterface> mirror = FindMirror(serverName);
    std::vector<GuxMirroredProduct> products;
    mirror->getAllMirroredProducts(mirror->GetTestMode() ? GuxMirroredProduct::MirrorTypeTestMode
                                                         : GuxMirroredProduct::MirrorTypeDefault,
                                   products);
    for (const GuxMirroredProduct& product : products) {
        if (product.id != productId) continue;
        std::vector<GuxMirroredProductVersion> versions;
        mirror->getMirroredProductVersions(product.name, GuxMirroredProduct::MirrorTypeDefault, versions);
        return !versions.empty();
    }
    return false;
}

void AutomaticUpdateModeHandler::AddProduct(uint32_t productId) {
    for (const auto& mirror : Mirrors()) {
        try {
            mirror->addProduct(productId);
        } catch (const Exception& e) {
            throw MakeNodeException(7735, mirror->GetServerName(), e.GetDisplayText());
        }
    }
}

void AutomaticUpdateModeHandler::RemoveProduct(uint32_t productId) {
    for (const auto& mirror : Mirrors()) {
        try {
            mirror->removeProduct(productId);
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, NodeMessagePortable(7736, mirror->GetServerName(), e.GetDisplayText()));
        }
    }
}

namespace {

constexpr uint32_t kServerProductId = 0;
constexpr uint32_t kAgentProductId = 3;
constexpr uint32_t kConsoleProductId = 8;
constexpr uint32_t kFirstForeignId = 0x80000000u;  // ids from here on name no package of ours
constexpr uint32_t kNoProductId = 0xFFFFFFFFu;     // a mirrored product without an id of ours

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void AutomaticUpdateModeHandler::ProcessUpdatedProducts(bool live, const std::wstring& serverName,
                                                        const std::vector<uint32_t>& products) {
    std::vector<uint32_t> ids = products;
    std::sort(ids.begin(), ids.end());

    // The server's and the console's own updates are announced to the
    // consoles; packages are updated in the repository. Both only for live
    // products of the default mirror.
    std::vector<uint32_t> left;
    for (uint32_t id : ids) {
        const bool forDefault = live && m_settings.defaultMirror && m_settings.defaultMirror() == serverName;
        if (id == kAgentProductId || id >= kFirstForeignId) {
            left.push_back(id);
            continue;
        }
        if (id == kServerProductId || id == kConsoleProductId) {
            if (!forDefault) continue;
            const wchar_t* what = id == kServerProductId ? L"Dxr Server" : L"Dxr Frontend";
            KVLOG(KvLogDebug, L"Adding update notification for " << what << L"...");
            if (m_settings.addUpdateNotification)
                m_settings.addUpdateNotification(NodeMessagePortable(id == kServerProductId ? 7666 : 7667));
            KVLOG(KvLogDebug, L"Added update notification for " << what << L"...");
            continue;
        }
        if (forDefault) {
            KVLOG(KvLogDebug, L"Adding update notifications for Software Package " << id << L"...");
            TryUpdateSoftwarePackage(id, live);
            KVLOG(KvLogDebug, L"Added update notifications for Software Package " << id << L"...");
        }
        left.push_back(id);
    }
    if (left.empty()) return;

    CNodeContainer* nodes = m_settings.nodes;
    if (!nodes) throw Exception(L"The node tree is not available yet for the updates of the mirror " + serverName, -1);
    CNodeContainer::IdList computers;
    nodes->CollectComputerIds(0, computers, false);
    for (uint32_t nodeId : computers) {
        const AutoUpdateSettings settings = nodes->GetAutomaticUpdateSettings(nodeId);
        if (settings.server.empty() || settings.server != serverName) continue;
        const bool takes =
            live ? !settings.testMode || !IsTestMode(serverName) : settings.testMode && IsTestMode(serverName);
        if (!takes) continue;
        std::wstring netName;
        if (!nodes->GetNodeNetName(nodeId, netName) || netName.empty()) continue;
        const bool usePull = nodes->GetUsePull(nodeId);
        for (uint32_t productId : left) GiveUpdate(nodeId, netName, usePull, productId);
    }
}

void AutomaticUpdateModeHandler::GiveUpdate(uint32_t nodeId, const std::wstring& netName, bool usePull,
                                            uint32_t productId) {
    CNodeContainer& nodes = *m_settings.nodes;
    if (usePull) {
        if (nodes.NodeHasSoftwareID(nodeId, productId, true, false)) AddUpdateCommand(nodeId, netName, productId);
        return;
    }
    IComputerJobs* jobs = GetComputerJobs();
    CJobExecutor* executor = m_settings.executor ? m_settings.executor : GetJobExecutor();
    if (jobs && jobs->QueueComputerConfigJob(executor, nodes.GetJobContext(), nodeId, netName,
                                             IComputerJobs::kConfigKindProductUpdate, CConfigTree(), productId, 0))
        return;
    // The job could not be queued: an agent that is installed gets the
    // update when it is reached next, as for an agent that is not reachable.
    if (!nodes.NodeHasSoftwareID(nodeId, kAgentProductId, true, false)) {
        KVLOG(KvLogWarning, L"The update job of product " << productId << L" for " << netName
                                                          << L" could not be queued; the computer has no agent");
        return;
    }
    KVLOG(KvLogWarning, L"The update job of product " << productId << L" for " << netName
                                                      << L" could not be queued; it waits as a pending update");
    AddUpdateCommand(nodeId, netName, productId);
}

void AutomaticUpdateModeHandler::AddUpdateCommand(uint32_t nodeId, const std::wstring& netName, uint32_t productId) {
    IComputerJobs* jobs = GetComputerJobs();
    std::unique_ptr<CPendingOperation> operation = jobs ? jobs->MakeUpdateCommandOperation(productId) : nullptr;
    if (!operation) {
        KVLOG(KvLogError, L"The update of product " << productId << L" for " << netName
                                                    << L" is lost: pending operations are not available yet");
        return;
    }
    if (!m_settings.nodes->AddPendingOperation(nodeId, std::move(operation))) {
        KVLOG(KvLogWarning, L"The pending update of product " << productId << L" could not be added to " << netName);
        return;
    }
    m_settings.nodes->RefreshPendingStatus(nodeId);
}

void AutomaticUpdateModeHandler::TryUpdateSoftwarePackage(uint32_t productId, bool live) {
    if (!live) return;
    try {
        if (!m_settings.updateSoftwarePackage) throw Exception(L"Package updates are not available yet.", -1);
        m_settings.updateSoftwarePackage(productId);
    } catch (const Exception& e) {
        std::wstring name;
        try {
            if (!m_settings.softwareName) throw Exception(L"The software repository is not available yet.", -1);
            name = m_settings.softwareName(productId);
        } catch (const Exception&) {
            name = std::to_wstring(productId);
        }
        KVLOG(KvLogWarning, NodeMessagePortable(7629, name, e.GetDisplayText()));
    }
}

void AutomaticUpdateModeHandler::SynchronizePackages(const std::wstring& serverName) {
    const std::shared_ptr<VekServerGuxInterface> mirror = FindMirror(serverName);
    if (!m_settings.softwareIds) throw Exception(L"The software repository is not available yet.", -1);
    std::vector<uint32_t> wanted = m_settings.softwareIds();
    wanted.push_back(kServerProductId);
    wanted.push_back(kConsoleProductId);

    // Each change of the mirror's list is tried on its own; the next goes on.
    auto attempt = [&](const std::wstring& what, const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception& e) {
            KVLOG(KvLogDebug, L"Update mirror " << serverName << L": " << what << L" failed: " << e.GetDisplayText());
        }
    };
    std::vector<GuxMirroredProduct> products;
    mirror->getAllMirroredProducts(GuxMirroredProduct::MirrorTypeDefault, products);
    std::vector<uint32_t> present;
    for (const GuxMirroredProduct& product : products) {
        if (Contains(present, product.id)) continue;
        if (product.id == kNoProductId) {
            attempt(L"removing product " + product.name, [&] { mirror->removeProduct(product.name); });
            continue;
        }
        present.push_back(product.id);
    }
    for (uint32_t id : wanted) {
        auto found = std::find(present.begin(), present.end(), id);
        if (found != present.end()) {
            present.erase(found);
            continue;
        }
        attempt(L"adding product " + std::to_wstring(id), [&] { mirror->addProduct(id); });
    }
    for (uint32_t id : present) attempt(L"removing product " + std::to_wstring(id), [&] { mirror->removeProduct(id); });
}
