// The session manager's update-mirror part: the consoles' mirror settings
// ("GuxGui.ini"), the channels to the configured mirrors and the consoles'
// mirror sessions.

#include "sessions/CKvSessionManager.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "mirror/GuxProxyHandler.h"
#include "mirror/GuxSessionText.h"
#include "nodes/AsyncReplies.h"
#include "nodes/IUpdateMirrorSettings.h"
#include "nodes/NodeTreeMessages.h"
#include "repository/CSoftwareRepository.h"
#include "scheduler/CServerMaintenance.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerPaths.h"

#include "corlibw/BasicIniConfig.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kMirrorListChanged = 26;
constexpr uint32_t kNoProxyHandler = 7785;

std::wstring GuxUserConfigPath() { return CPathString(GetServerDataPath()).getExtend(L"GuxGui.ini"); }

}  // namespace

GuxProxyHandler& CKvSessionManager::GetGuxProxyHandler() {
    if (!m_guxProxyHandler) throw MakeNodeException(kNoProxyHandler);
    return *m_guxProxyHandler;
}

void CKvSessionManager::GetGuxUserConfig(BasicConfig& config) {
    CriticalSectionLock lock(m_guxUserConfig.get_lock());
    config = m_guxUserConfig;
}

void CKvSessionManager::SaveGuxUserConfig() {
    const std::wstring path = GuxUserConfigPath();
    // The file holds the mirrors' passwords: it is made private before the
    // first byte is written, and the save keeps the file's mode.
    const std::string narrow = WideToUtf8(path);
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    BasicIniConfig file(path, false);
    static_cast<BasicConfig&>(file) = m_guxUserConfig;
    file.saveToFile();
}

void CKvSessionManager::SetGuxUserConfig(const BasicConfig& config) {
    std::vector<GuxServerEntry> entries;
    {
        CriticalSectionLock lock(m_guxUserConfig.get_lock());
        m_guxUserConfig = config;
        SaveGuxUserConfig();
        ReadGuxServerConfig(entries, m_guxUserConfig);
    }
    if (m_guxHandler) m_guxHandler->InitGuxInterface(entries);
}

void CKvSessionManager::CreateGuxProxyHandler() {
    GuxProxyHandler::Settings settings;
    settings.userConfig = [this] {
        BasicConfig copy;
        GetGuxUserConfig(copy);
        return copy;
    };
    settings.hasMirror = [this](const std::wstring& host) { return m_guxHandler && m_guxHandler->HasMirror(host); };
    settings.clientType = MakeVekClientType(m_config.GetServerGuid());
    // The mirror connections authenticate with the server's own key, when one is named.
    const std::wstring keyName = m_config.GetSslKeyFile();
    if (!keyName.empty()) settings.ssl.keyFile = WideToUtf8(GetSslKeyFilePath(keyName));
    settings.ssl.keyPassword = WideToUtf8(m_config.GetSslPassword());
    settings.ssl.caFile = WideToUtf8(m_config.find_value(L"soap", L"gux_ca_file"));
    m_guxProxyHandler = std::make_unique<GuxProxyHandler>(std::move(settings));
}

void CKvSessionManager::ConfigureDefaultGux() {
    if (m_config.GetGuxGuiUpgradeDone()) return;
    CURLString sync;
    // Without a usable mirror address nothing is written, so that a later
    // --gux_uri is still taken.
    if (!sync.Split(m_config.GetGuxUri()) || sync.GetHost().empty() || !sync.HasPort()) return;
    CURLString async;
    const int32_t asyncPort = async.Split(m_config.GetGuxUriAsync()) && async.HasPort() ? async.GetPort() : 7051;
    std::vector<GuxServerEntry> entries;
    AddGuxServerEntry(entries, sync.GetHost(), sync.GetPort(), asyncPort, false, true, m_config.GetGuxPassword());
    try {
        CriticalSectionLock lock(m_guxUserConfig.get_lock());
        WriteGuxServerConfig(entries, m_guxUserConfig);
        SaveGuxUserConfig();
    } catch (const Exception& e) {
        KVLOG(KvLogError,
              L"The default update mirror could not be stored in " << GuxUserConfigPath() << L": " << e.text());
        return;
    }
    m_config.SetVekDefaultGux(sync.GetHost());
    KVLOG(KvLogTrace, L"Configuring Server " << sync.GetHost() << L" as Dxr Default Pov");
    m_config.SetGuxGuiUpgradeDone();
    try {
        m_config.saveToFile();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The server configuration could not be saved: " << e.text());
    }
}

void CKvSessionManager::CreateAutomaticUpdateHandler() {
    std::vector<GuxServerEntry> entries;
    {
        CriticalSectionLock lock(m_guxUserConfig.get_lock());
        const std::wstring path = GuxUserConfigPath();
        if (FileExists(path)) {
            BasicIniConfig file(path, false);
            if (file.loadFromFile())
                m_guxUserConfig = file;
            else
                KVLOG(KvLogWarning, L"The update-mirror settings " << path << L" could not be read; no mirror is used");
        }
        ReadGuxServerConfig(entries, m_guxUserConfig);
    }
    // Entries that cannot be dialled are left out (the file stays as it is
    // until a console stores new settings).
    std::vector<GuxServerEntry> usable;
    for (const GuxServerEntry& entry : entries) {
        if (entry.serverName.empty() || entry.port < 1 || entry.port > 65535 || entry.asyncPort < 1 ||
            entry.asyncPort > 65535) {
            KVLOG(KvLogWarning, L"The update mirror \"" << entry.serverName << L"\" of " << GuxUserConfigPath()
                                                        << L" has no usable name or port; it is not used");
            continue;
        }
        usable.push_back(entry);
    }
    AutomaticUpdateModeHandler::Settings settings;
    settings.clientType = MakeVekClientType(m_config.GetServerGuid());
    settings.caFile = WideToUtf8(m_config.find_value(L"soap", L"gux_ca_file"));
    settings.automaticPackageSync = [this] { return m_config.GetGuxAutomaticPackageSync(); };
    settings.dropConsoleSessions = [this](const std::wstring& host) {
        if (m_guxProxyHandler) m_guxProxyHandler->DropMirrorSessions(host);
    };
    settings.postMirrorListChanged = [] { PostServerChangeNotification(kMirrorListChanged, 0, 0xFFFFFFFFu); };
    settings.defaultMirror = [this] { return m_config.GetVekDefaultGux(); };
    settings.addUpdateNotification = [this](const std::wstring& text) { AddFrontendWarning(text); };
    settings.updateSoftwarePackage = [this](uint32_t softwareId) {
        CServerMaintenance* maintenance = GetServerMaintenance();
        if (!maintenance) throw Exception(L"Package updates are not available yet.", -1);
        maintenance->UpdateSoftwarePackage(softwareId);
    };
    settings.softwareIds = [this] {
        if (!m_repository) throw Exception(L"The software repository is not available yet.", -1);
        return m_repository->GetSoftwareIds();
    };
    settings.softwareName = [this](uint32_t softwareId) {
        if (!m_repository) throw Exception(L"The software repository is not available yet.", -1);
        return m_repository->GetSoftware(softwareId).GetName();
    };
    settings.nodes = m_nodeContainer.get();
    try {
        // Made without mirrors and published first: a mirror's notification
        // thread, started when its entry is taken, finds the handler through
        // the manager.
        m_guxHandler = std::make_unique<AutomaticUpdateModeHandler>(std::vector<GuxServerEntry>(), std::move(settings));
        SetUpdateMirrorSettings(&m_guxHandler->MirrorSettings());
        m_guxHandler->InitGuxInterface(usable);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The update mirrors could not be set up: " << e.text());
        if (m_guxHandler && GetUpdateMirrorSettings() == &m_guxHandler->MirrorSettings())
            SetUpdateMirrorSettings(nullptr);
        m_guxHandler.reset();
    }
}

void CKvSessionManager::ReleaseMirrorHandlers() {
    if (m_guxHandler && GetUpdateMirrorSettings() == &m_guxHandler->MirrorSettings()) SetUpdateMirrorSettings(nullptr);
    m_guxHandler.reset();
    m_guxProxyHandler.reset();
}
