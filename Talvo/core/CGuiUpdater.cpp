#include "CGuiUpdater.h"

#include "CIniConfigData.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessages.h"
#include "PluginHostMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/Process.h"

#include <thread>

#include <sys/wait.h>

namespace {

std::wstring WithoutTrailingSlashes(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    return path;
}

}  // namespace

CGuiUpdater::CGuiUpdater(const CIniConfigData& settings, CServerConnection* connection)
    : m_settings(settings), m_connection(connection) {}

CGuiUpdater::~CGuiUpdater() = default;

bool CGuiUpdater::BuildArguments(const std::wstring& installDirectory, const std::wstring& dataDirectory,
                                 std::vector<std::wstring>& arguments) const {
    arguments.clear();
    if (m_settings.GetUseProxy()) {
        const CURLString url(m_settings.GetProxyUrl());
        const int port = url.HasPort() ? url.GetPort() : kDefaultProxyPort;
        arguments.push_back(L"--proxy-host=" + url.GetHost());
        arguments.push_back(L"--proxy-port=" + std::to_wstring(port));
        if (m_settings.GetUseProxyLogin()) {
            // The updater takes the proxy password only as an option.
            arguments.push_back(L"--proxy-username=" + m_settings.GetProxyLogin());
            arguments.push_back(L"--proxy-password=" + m_settings.GetProxyPass());
        }
    }
    const std::wstring install = WithoutTrailingSlashes(installDirectory);
    arguments.push_back(L"--config=" + install + L"/update.conf");
    arguments.push_back(L"--install-dir=" + install);
    arguments.push_back(L"--product-file=vek/" + FormatText(MSG_UPDATE_LANGUAGE_FOLDER) + L"/idx/vek_gui.idx");
    arguments.push_back(L"--log=" + WithoutTrailingSlashes(dataDirectory) + L"/logs/updategui.log");
    arguments.push_back(L"--depend");
    if (m_settings.GetUpdateFromGux()) {
        arguments.push_back(L"--ignore-srvs-list");
        std::wstring address;
        if (!m_connection || !m_connection->GetVekFrontendUpdateUrl(address)) {
            KVLOG(KvLogWarning, L"The console's update address could not be fetched; the updater is not started");
            return false;
        }
        arguments.push_back(L"--internet-srvs=" + address + L"/upd");
    }
    return true;
}

bool CGuiUpdater::Run() {
    std::wstring installDirectory;
    if (!CStaticNode::GetGuiPath(installDirectory)) {
        KVLOG(KvLogWarning, L"The registry names no GUIPath; the console's updater is not started");
        return false;
    }
    std::wstring dataDirectory;
    CStaticNode::FindGuiDataPath(dataDirectory);
    std::vector<std::wstring> argv{installDirectory + L"kvupdate"};
    std::vector<std::wstring> arguments;
    if (!BuildArguments(installDirectory, dataDirectory, arguments)) return false;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = StartDetachedProcess(argv, std::wstring());
    KVLOG(KvLogInfo, L"The console's updater " << argv[0] << L" runs as process " << pid);
    // Not waited for; its end is collected so that it leaves no zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
