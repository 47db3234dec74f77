#include "service/CServerService.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "service/CKvExceptionBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"
#include "service/ExitCode.h"

#include <chrono>
#include <thread>
#include <vector>

const wchar_t* const CServerService::kBuiltInDescription =
    L"The Orlani Dxr Server is the core of the Orlani Dxr. It maintains information about all Security products";

namespace {

const wchar_t kServiceName[] = L"Orlani Vek Center Server";
constexpr uint32_t kDescriptionMessage = 7406;

// A value that arrives with its enclosing double quotes loses them; a single
// double quote stays as it is.
std::wstring WithoutEnclosingQuotes(const std::wstring& value) {
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

CServerService::CServerService(IServerCoreFactory& core, const std::wstring& programDirectory,
                               const std::wstring& dataDirectory)
    : CSslService(kServiceName, GetComponentDisplayName(KV_COMPONENT_SERVER).c_str(), L"", nullptr),
      m_core(core),
      m_configPath(CPathString(dataDirectory).getExtend(L"vek.conf")) {
    if (!dataDirectory.empty()) SetDataDirectory(dataDirectory);
    {
        CKvLocalizer localizer;
        std::wstring description;
        if (localizer.Load(CPathString(programDirectory).getExtend(L"messages.txt")))
            description = localizer.FormatText(kDescriptionMessage);
        SetDescription(description.empty() ? std::wstring(kBuiltInDescription) : description);
    }
    LoadConfig();
}

CServerService::~CServerService() = default;

void CServerService::LoadConfig() {
    if (m_config)
        m_config->loadFromFile();
    else
        m_config = std::make_unique<CServerServiceConfig>(m_configPath);
}

bool CServerService::OnInit(int, const wchar_t* const*) {
    // What a kill in the middle of a replacement left behind.
    RemoveStaleTemporaryFiles(GetDataDirectory(), {L"Nodes.xml", L"IpFilter.ini", L"VirtualGroups.ini", L"talvos.ini",
                                                   L"vek.conf", L"KvConfig.ini"});
    // The server has started once both listeners are bound (in Run).
    DeferStartupMark();
    return true;
}

bool CServerService::HandleCommands(int argc, const wchar_t* const* argv) {
    bool handled = CSslService::HandleCommands(argc, argv);
    bool save = false;
    CServerServiceConfig& config = *GetConfig();
    struct Setting {
        const wchar_t* option;
        const wchar_t* section;
        const wchar_t* key;
        bool handles;  // whether the option counts as handled
    };
    static const Setting kSettings[] = {
        {L"--interface", L"communication", L"ip", true},
        {L"--server_port", L"server.communication", L"port", true},
        {L"--async_port", L"server.communication", L"soapasync", true},
        {L"--agent_port", L"server.communication", L"agentport", true},
        {L"--update_uri", L"communication", L"update_uri", true},
        {L"--test_update_uri", L"communication", L"test_update_uri", true},
        {L"--evhost_uri", L"soap", L"evhost_uri", false},
        {L"--server_uri", L"soap", L"server_uri", true},
        {L"--gux_uri", L"soap", L"gux_uri", true},
        {L"--gux_uri_async", L"server.soap", L"gux_uri_async", true},
    };
    for (int i = 1; i < argc; ++i) {
        std::wstring name, value;
        if (!SplitOption(argv[i], name, value)) continue;
        bool known = false;
        for (const Setting& s : kSettings) {
            if (name != s.option) continue;
            config.manual_set(s.section, s.key, value);
            save = true;
            handled = handled || s.handles;
            known = true;
            break;
        }
        if (known) continue;
        if (name == L"--guxpassword") {
            config.SetGuxPassword(WithoutEnclosingQuotes(value));
            handled = save = true;
        } else if (name == L"--adminuserlogin" || name == L"--adminuserpassword" || name == L"--createaccount") {
            HandleAccountOption(name, value);
            handled = true;
        }
    }
    if (save) config.saveToFile();
    return handled;
}

void CServerService::HandleAccountOption(const std::wstring& name, const std::wstring& value) {
    std::unique_ptr<IServerAccounts> accounts = m_core.OpenAccounts(*GetConfig());
    if (name == L"--adminuserlogin") {
        accounts->SetUserName(0, value);
        accounts->Save();
    } else if (name == L"--adminuserpassword") {
        accounts->SetPassword(0, WithoutEnclosingQuotes(value), false);
    } else {
        std::vector<std::wstring> pieces;
        TokenizeString(pieces, value, L",", true, true);
        if (pieces.size() != 2) return;
        for (std::wstring& piece : pieces) erase_trails(piece, L"\"");
        int32_t userId = -1;
        if (accounts->FindAccountByName(pieces[0], userId))
            accounts->SetPassword(userId, pieces[1], false);
        else
            accounts->AddAccount(pieces[0], L"All", pieces[1]);
    }
}

bool CServerService::CheckServerPort() {
    const int32_t port = GetConfig()->GetServerPort();
    if (port >= 1 && port <= 65535) return true;
    // There is no default port: binding a port chosen by the system would
    // give a server that no console or agent finds.
    KVLOG(KvLogCritical, L"The server does not start: no valid port for its SOAP listener is set (key port of "
                         L"section server.communication in "
                             << m_configPath << L" is " << port << L"; use --server_port=<port>).");
    return false;
}

void CServerService::LogCritical(IServerSessionManager* manager, const std::wstring& text, const char* file, int line) {
    if (manager)
        manager->GetLogFile().log(KvLogCritical, text, nullptr, -1);
    else
        CKvLogger::instance().log(KvLogCritical, text, file, line);
}

void CServerService::StopServer(IServerSessionManager& manager) {
    // Each step runs whatever the others report.
    auto step = [&](const wchar_t* what, auto&& action) {
        try {
            action();
        } catch (const Exception& e) {
            LogCritical(&manager, std::wstring(what) + L": " + e.text(), __FILE__, __LINE__);
        } catch (const std::exception& e) {
            LogCritical(&manager, std::wstring(what) + L": " + Utf8ToWide(e.what()), __FILE__, __LINE__);
        } catch (const CKvExceptionBase& e) {
            LogCritical(&manager,
                        std::wstring(what) + L": " + GetExceptionClassName(e) + L" " + std::to_wstring(e.code),
                        __FILE__, __LINE__);
        }
    };
    step(L"Stopping the session manager failed", [&] { manager.Stop(); });
    step(L"Stopping the SOAP listeners failed", [&] {
        if (IServerInterface* soapInterface = manager.GetInterface()) soapInterface->Stop();
    });
    step(L"Shutting the session manager down failed", [&] { manager.Shutdown(); });
}

void CServerService::Run() {
    m_runExitCode = KV_EXIT_SUCCESS;
    if (!CheckServerPort()) {
        m_runExitCode = KV_EXIT_FAILURE;
        return;
    }
    std::unique_ptr<IServerSessionManager> manager;
    try {
        manager = m_core.CreateSessionManager(*GetConfig());
        manager->SetInterface(m_core.CreateInterface(*manager));
        IServerInterface* soapInterface = manager->GetInterface();
        if (!soapInterface || !soapInterface->Init())
            throw Exception(L"The server's SOAP listeners could not be set up.", -1);
        if (!soapInterface->Start()) {
            // The listener that could not bind says why, with its port.
            if (const Exception* ended = soapInterface->GetListenerException()) throw Exception(*ended);
            throw Exception(L"The server's SOAP listeners could not be started.", -1);
        }
        WriteStartupMark();
        while (CheckRun()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(GetPollInterval()));
            if (const Exception* ended = soapInterface->GetListenerException()) throw Exception(*ended);
        }
        StopServer(*manager);
    } catch (const CKvExceptionBase& e) {
        m_runExitCode = KV_EXIT_FAILURE;
        LogCritical(manager.get(),
                    L"The server stopped on " + GetExceptionClassName(e) + L" with code " + std::to_wstring(e.code) +
                        L".",
                    __FILE__, __LINE__);
        if (manager) StopServer(*manager);
    } catch (const CKvLocalizedException& e) {
        m_runExitCode = KV_EXIT_FAILURE;
        if (manager) {
            LogCritical(manager.get(), e.GetDisplayText(), nullptr, -1);
            StopServer(*manager);
        } else {
            LogCritical(nullptr, e.text(), __FILE__, __LINE__);
        }
    } catch (const Exception& e) {
        m_runExitCode = KV_EXIT_FAILURE;
        LogCritical(manager.get(), e.text(), __FILE__, __LINE__);
        if (manager) StopServer(*manager);
    } catch (const std::exception& e) {
        m_runExitCode = KV_EXIT_FAILURE;
        LogCritical(manager.get(), Utf8ToWide(e.what()), __FILE__, __LINE__);
        if (manager) StopServer(*manager);
    }
    manager.reset();
}
