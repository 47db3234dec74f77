#include "scheduler/CServerUpdater.h"

#include "nodes/IUpdateMirrorSettings.h"
#include "repository/CSoftwareRepository.h"
#include "nodes/NodeTreeMessages.h"

#include "service/CServerServiceConfig.h"
#include "service/ConfigValueForms.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringUtils.h"

namespace {

constexpr uint32_t kConfigMissing = 35;
constexpr uint32_t kUpdaterFailed = 7664;
constexpr uint32_t kLanguageFolder = 7628;
constexpr uint32_t kMirrorUnknown = 7740;
constexpr const wchar_t* kGeneral = L"server.general";

std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (!path.empty() && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

std::wstring LogSuffix(uint32_t mode, const std::wstring& entityName, uint32_t softwareId) {
    return mode == CServerUpdater::kSoftwarePackage ? L"kit" + std::to_wstring(softwareId) : entityName;
}

}  // namespace

CServerUpdater::CServerUpdater(const CServerServiceConfig* config) : m_config(config) {}

const CServerServiceConfig& CServerUpdater::Config() const {
    const CServerServiceConfig* config = m_config ? m_config : GetServerConfig();
    if (!config) throw Exception(L"The updater has no server configuration.", -1);
    return *config;
}

std::wstring CServerUpdater::GetProgramPath() { return CPathString(GetServerPath()).getExtend(L"kvupdate"); }

std::wstring CServerUpdater::GetConfigPath(uint32_t mode) {
    return CPathString(GetServerPath()).getExtend(mode == kServer ? L"update.conf" : L"update_packages.conf");
}

std::wstring CServerUpdater::MirrorUrl() const {
    const std::wstring mirror = Config().GetVekDefaultGux();
    if (mirror.empty()) return std::wstring();
    IUpdateMirrorSettings* mirrors = GetUpdateMirrorSettings();
    uint16_t port = 0;
    if (!mirrors || !mirrors->GetHttpServerPort(mirror, port)) throw MakeNodeException(kMirrorUnknown, mirror);
    return CURLString::Build(L"http", mirror, L"", port);
}

std::vector<std::wstring> CServerUpdater::BuildArguments(const std::wstring& installDirectory,
                                                         const std::wstring& entityName, uint32_t softwareId,
                                                         uint32_t mode, bool checkOnly) const {
    if (mode != kSoftwarePackage && mode != kServer)
        throw Exception(L"The update mode " + std::to_wstring(mode) + L" is not known.", -1);
    const CServerServiceConfig& config = Config();
    std::vector<std::wstring> arguments;
    if (mode == kSoftwarePackage) {
        arguments.push_back(L"--add-var-pair=SWPACKAGEID=" + std::to_wstring(softwareId));
        if (ParseConfigBool(config.find_value(kGeneral, L"updater_skip_signature_check"), ConfigBool::TrueAnyCase)) {
            KVLOG(KvLogWarning, L"updater_skip_signature_check is set: package "
                                    << softwareId << L" is taken without its signature being checked.");
            arguments.push_back(L"--no-signature-check");
        }
    } else {
        arguments.push_back(L"--add-var-pair=VEKAPPDATADIR=" + GetServerDataPath());
        arguments.push_back(L"--product-file=vek/" + NodeMessageText(kLanguageFolder) + L"/idx/vek_server_3.idx");
    }
    arguments.push_back(L"--config=" + GetConfigPath(mode));
    arguments.push_back(L"--install-dir=" + WithoutTrailingSeparators(installDirectory));
    const std::wstring url = MirrorUrl();
    if (!url.empty()) {
        arguments.push_back(L"--internet-srvs=" + url + L"/upd");
        arguments.push_back(L"--ignore-srvs-list");
    }
    arguments.push_back(
        L"--log=" +
        CPathString(GetLogsDirectory()).getExtend(L"update_" + LogSuffix(mode, entityName, softwareId) + L".log"));
    if (checkOnly) arguments.push_back(L"--check-if-update-available");
    arguments.push_back(L"--depend");
    return arguments;
}

bool CServerUpdater::RunUpdate(const std::wstring& installDirectory, const std::wstring& entityName,
                               uint32_t softwareId, uint32_t mode, bool checkOnly) const {
    const std::vector<std::wstring> arguments =
        BuildArguments(installDirectory, entityName, softwareId, mode, checkOnly);
    KVLOG(KvLogTrace, L"Updating '" << entityName << L"'s " << (mode == kServer ? L"Server" : L"Software package"));
    const std::wstring configPath = GetConfigPath(mode);
    if (!FileExists(configPath)) throw MakeNodeException(kConfigMissing, configPath);
    const std::wstring program = GetProgramPath();

    if (mode == kServer && !checkOnly) {
        std::vector<std::wstring> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        StartDetachedProcess(argv, std::wstring());
        return true;
    }
    std::wstring line;
    for (const std::wstring& argument : arguments) line += (line.empty() ? L"" : L" ") + QuoteArgument(argument);
    int32_t timeout = ParseConfigNumberLow32(Config().find_value(kGeneral, L"updater_timeout"));
    if (timeout <= 0) timeout = kDefaultTimeoutSeconds;
    uint32_t code = 0;
    std::wstring output, errors;
    const bool ended = RunProcessWithPipes(program, line, L"", timeout * 1000, code, output, errors);
    if (!ended)
        throw MakeNodeException(kUpdaterFailed, L"killed after updater_timeout (" + std::to_wstring(timeout) + L" s)");
    if (code == 0) return true;
    if (code == 1) return false;
    throw MakeNodeException(kUpdaterFailed, std::to_wstring(code));
}

void CServerUpdater::UpdateServer() const {
    KVLOG(KvLogTrace, L"Updating all entities' files");
    RunUpdate(GetServerPath(), L"Server", 0, kServer, false);
}

bool CServerUpdater::CheckForUpdate(uint32_t component) const {
    if (component != 0) return false;
    return RunUpdate(GetServerPath(), L"Server", 0, kServer, true);
}

bool CServerUpdater::UpdateSoftwarePackage(CSoftwareRepository& repository, uint32_t softwareId) const {
    const CSoftwarePackageInfo entry = repository.GetSoftware(softwareId);
    const std::wstring folder = repository.GetPackageFilePath(softwareId, std::wstring());
    KVLOG(KvLogDebug, L"Updating product located in '" << folder << L"'");
    return RunUpdate(folder, entry.GetName(), softwareId, kSoftwarePackage, false);
}

std::vector<uint32_t> CServerUpdater::UpdateAllPackages(
    CSoftwareRepository& repository, const std::function<bool(uint32_t)>& include,
    const std::function<void(uint32_t, const Exception&)>& failed) const {
    KVLOG(KvLogDebug, L"Updating all products");
    std::vector<uint32_t> updated;
    for (uint32_t id : repository.GetSoftwareIds()) {
        if (id == kAgentSoftwareId || (include && !include(id))) continue;
        try {
            if (UpdateSoftwarePackage(repository, id)) updated.push_back(id);
        } catch (const Exception& e) {
            if (!failed) throw;
            failed(id, e);
        }
    }
    KVLOG(KvLogDebug, L"Update for all products finished");
    return updated;
}
