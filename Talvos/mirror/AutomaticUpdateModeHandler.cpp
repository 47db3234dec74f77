#include "mirror/AutomaticUpdateModeHandler.h"

#include "nodes/NodeTreeMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <algorithm>
#include <set>

namespace {

bool Contains(const std::vector<GuxServerEntry>& list, const GuxServerEntry& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

AutomaticUpdateModeHandler::AutomaticUpdateModeHandler(const std::vector<GuxServerEntry>& entries,
                                                       Settings settings)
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
    // Each object stops its notification handler and worker as it goes.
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
        KVLOG(KvLogWarning, L"The update mirror " << entry.serverName
                                                  << L" is reached without checking its certificate");
    auto mirror =
        std::make_shared<VekServerGuxInterface>(this, entry.serverName, sync, async, m_settings.channels);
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
                KVLOG(KvLogWarning, L"The update mirror " << entry.serverName
                                                          << L" is configured twice; the first entry is used");
                continue;
            }
            added.push_back(entry);
        }
    }
    if (changed && m_settings.postMirrorListChanged) m_settings.postMirrorListChanged();

    // Removed mirrors end outside the lock: their workers may wait for it.
    for (auto& mirror : removed) {
        DropConsoleSessions(mirror->GetServerName());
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

void AutomaticUpdateModeHandler::ProcessUpdatedProducts(bool, const std::wstring&, const std::vector<uint32_t>&) {
    throw Exception(L"The automatic update mode is not available yet.", -1);
}

void AutomaticUpdateModeHandler::SynchronizePackages(const std::wstring&) {
    throw Exception(L"The software repository is not available yet.", -1);
}
