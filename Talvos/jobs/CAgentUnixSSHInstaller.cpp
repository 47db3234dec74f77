#include "jobs/CAgentUnixSSHInstaller.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "jobs/CFileRefCntChecker.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/NetTools.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"
#include "sessions/CAgentConnectEventID.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CEventListeners.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSshKeyStore.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

struct SshRegistrationSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool registered = false;
};

namespace {

constexpr int kLevelInfo = 2;
constexpr int kLevelWarning = 3;

constexpr const wchar_t* kWorkingDirectoryPrefix = L"/tmp/talvos-agent.";

// The tables. Remote commands are parsed by the target's shell; every
// placeholder in them stands for a value quoted for that shell, so a value
// can never end a word or start a command. All files live in the private
// directory that the working-directory step makes (@WORKDIR@).
const SshCommandStep kWorkingDirectoryTable[] = {
    {-1, -1, 7270, SshCommandStep::kCommand,
     L"umask 077 && d=$(mktemp -d /tmp/talvos-agent.XXXXXXXXXX) && [ -d \"$d\" ] && [ ! -L \"$d\" ] && "
     L"[ -O \"$d\" ] && chmod 700 \"$d\" && printf '%s\\n' \"$d\"",
     L""},
    {-1, -1, -1, SshCommandStep::kEnd, L"", L""},
};

const SshCommandStep kInstallationTable[] = {
    {7414, 7415, 7270, SshCommandStep::kCopy, L"@PLACEHOLDER_COMMAPPDATA@@AGENTLOCALPATH@", L""},
    {7416, 7417, 7271, SshCommandStep::kCommand, L"gzip -dc @WORKDIR@/@AGENTFILENAME@ | (cd @WORKDIR@ && tar xf -)",
     L""},
    {7418, 7419, 7272, SshCommandStep::kCommand,
     L"@SUDO@/bin/sh @WORKDIR@/@AGENTDIRECTORY@/install --fast "
     L"--inf=@WORKDIR@/@AGENTDIRECTORY@/vekpkg/setup.inf --agent_port=@AGENTPORT@ "
     L"--server_uri=http://@SERVERHOST@:@SERVERPORT@ --evhost_uri=http://@EVHOSTHOST@:@EVHOSTPORT@ "
     L"--update_uri=@UPDATEURI@ --display_name=@DISPLAYNAME@ --network_name=@COMPUTERNAME@ --guid=@UUID@ "
     L"--product_config=@PRODUCTCONFIG@",
     L"@COMPUTERPASS@\n\n\n\n"},
    {-1, -1, -1, SshCommandStep::kEnd, L"", L""},
};

const SshCommandStep kCleanUpTable[] = {
    {7420, 7421, 7273, SshCommandStep::kCommand, L"rm -rf -- @WORKDIR@", L""},
    {-1, -1, -1, SshCommandStep::kEnd, L"", L""},
};

const SshCommandStep kProbeTable[] = {
    {-1, -1, 7274, SshCommandStep::kCommand, L"uname", L""},
    {-1, -1, -1, SshCommandStep::kEnd, L"", L""},
};

class RegistrationListener : public CEventListener {
public:
    explicit RegistrationListener(std::shared_ptr<SshRegistrationSignal> signal) : m_signal(std::move(signal)) {}
    void OnEvent() override {
        std::lock_guard<std::mutex> hold(m_signal->mutex);
        m_signal->registered = true;
        m_signal->changed.notify_all();
    }

private:
    std::shared_ptr<SshRegistrationSignal> m_signal;
};

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

std::wstring ToLower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

void HostAndPort(const std::wstring& url, std::wstring& host, std::wstring& port) {
    int number = 0;
    bool secure = false;
    host.clear();
    port.clear();
    if (SplitHttpUrl(url, host, number, secure)) port = std::to_wstring(number);
}

[[noreturn]] void ThrowServerMessage(uint32_t id) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id);
    throw e;
}

[[noreturn]] void ThrowServerMessage(uint32_t id, const std::wstring& p1, const std::wstring& p2,
                                     const std::wstring& p3) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, p1, p2, p3);
    throw e;
}

bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

}  // namespace

CAgentUnixSSHInstaller::CAgentUnixSSHInstaller(const AgentInstallTarget& target)
    : CAgentUnixSSHInstaller(target, SshInstallerOptions()) {}

CAgentUnixSSHInstaller::CAgentUnixSSHInstaller(const AgentInstallTarget& target, const SshInstallerOptions& options)
    : CAgentInstallerBase(target), m_options(options) {
    m_destination.host = m_target.netName;
    m_destination.port = m_options.port;
    // A key sent by a console is shared by the installations that use it;
    // the last one to go removes it from the server.
    if (IsSshKeyCredential(m_target.credential)) {
        try {
            m_destination.credential = ResolveSshCredential(m_target.credential);
            m_credentialResolved = true;
            const std::wstring identifier = m_target.credential;
            m_keyFileUser = std::make_unique<CFileRefCntChecker>(m_destination.credential.keyPath,
                                                                 [identifier](const std::wstring&) {
                                                                     CSshKeyStore().Remove(identifier);
                                                                 });
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, e.text());
        }
        m_destination.login = L"root";
    } else {
        m_destination.credential.password = m_target.credential;
        m_credentialResolved = true;
        m_destination.login = m_target.login;
    }
}

CAgentUnixSSHInstaller::~CAgentUnixSSHInstaller() {
    if (m_listenerTable != nullptr && m_listener != nullptr)
        m_listenerTable->RemoveListener(CAgentConnectEventID(m_target.agentGuid), m_listener);
}

const SshCommandStep* CAgentUnixSSHInstaller::InstallationTable() { return kInstallationTable; }
const SshCommandStep* CAgentUnixSSHInstaller::CleanUpTable() { return kCleanUpTable; }
const SshCommandStep* CAgentUnixSSHInstaller::ProbeTable() { return kProbeTable; }
const SshCommandStep* CAgentUnixSSHInstaller::WorkingDirectoryTable() { return kWorkingDirectoryTable; }

const CServerServiceConfig& CAgentUnixSSHInstaller::Config() const {
    const CServerServiceConfig* config = m_options.config != nullptr ? m_options.config : GetServerConfig();
    if (config == nullptr) throw Exception(L"The server's configuration is not loaded.", -1);
    return *config;
}

void CAgentUnixSSHInstaller::CheckDestination() const {
    if (!IsSshHostName(m_destination.host))
        throw Exception(L"The network name \"" + CleanTargetText(m_destination.host) +
                            L"\" is no host name or address; nothing was run.",
                        -1);
    if (!IsSshUserName(m_destination.login))
        throw Exception(L"The login \"" + CleanTargetText(m_destination.login) +
                            L"\" is no user name of the computer; nothing was run.",
                        -1);
    if (!m_credentialResolved)
        throw Exception(L"The SSH key " + CleanTargetText(m_target.credential) +
                            L" is not stored on the server (it was removed or never sent).",
                        -1);
}

void CAgentUnixSSHInstaller::FillPlaceHolders() {
    if (m_placeholders.GetCount() != 0) return;
    const CServerServiceConfig& config = Config();
    const SshCredential& credential = m_destination.credential;
    const bool asRoot = credential.keyFile || EqualsNoCase(m_destination.login, L"root");

    std::wstring serverHost, serverPort, evhostHost, evhostPort, upmgrHost, upmgrPort;
    HostAndPort(config.GetServerUri(), serverHost, serverPort);
    HostAndPort(config.GetEvhostUri(), evhostHost, evhostPort);
    HostAndPort(config.GetUpMgrUri(), upmgrHost, upmgrPort);

    const auto set = [this](const std::wstring& name, const std::wstring& value) {
        m_placeholders.SetPlaceHolder(name, value);
        m_shellPlaceholders.SetPlaceHolder(name, QuoteForShell(value));
    };
    set(L"@COMPUTERNAME@", m_target.netName);
    set(L"@COMPUTERIP@", m_target.address.ToString());
    set(L"@COMPUTERLOGIN@", m_destination.login);
    // Fixed text of the server, not a value: it stays unquoted.
    const std::wstring sudo = asRoot ? L"" : L"sudo -S -p '' ";
    m_placeholders.SetPlaceHolder(L"@SUDO@", sudo);
    m_shellPlaceholders.SetPlaceHolder(L"@SUDO@", sudo);
    // Only ever standard input of the install step, never a command.
    m_placeholders.SetPlaceHolder(L"@COMPUTERPASS@", asRoot ? L"" : credential.password);
    set(L"@SERVERROOT@", GetServerPath() + L"/");
    set(L"@PLACEHOLDER_COMMAPPDATA@", GetServerDataPath() + L"/");
    set(L"@DISPLAYNAME@", m_target.displayName);
    set(L"@UUID@", m_target.agentGuid);
    set(L"@SETUPCONFIG@", m_target.setupConfig);
    set(L"@PRODUCTCONFIG@", m_target.productConfig);
    set(L"@SERVERHOST@", serverHost);
    set(L"@SERVERPORT@", serverPort);
    set(L"@EVHOSTHOST@", evhostHost);
    set(L"@EVHOSTPORT@", evhostPort);
    set(L"@UPDATEURI@", config.GetUpdateUri());
    set(L"@AGENTPORT@", std::to_wstring(config.GetAgentPort()));
    set(L"@UPMGRHOST@", upmgrHost);
    set(L"@UPMGRPORT@", upmgrPort);
}

void CAgentUnixSSHInstaller::SetPackagePlaceHolders() {
    const std::wstring section = m_systemKind == kMac ? L"MacAgent" : L"UnixAgent";
    const std::vector<std::wstring> files = ReadInstallerFileList(section);
    if (files.empty()) ThrowServerMessage(2519);

    std::wstring entry = files.front();
    std::replace(entry.begin(), entry.end(), L'\\', L'/');
    const std::wstring shown = CleanTargetText(files.front());
    const std::wstring target = CleanTargetText(m_target.netName);
    const fs::path relative(WideToUtf8(entry));
    if (entry.empty() || relative.is_absolute() || entry.find(L':') != std::wstring::npos ||
        std::any_of(relative.begin(), relative.end(), [](const fs::path& p) { return p == ".."; }))
        ThrowServerMessage(2518, shown, target, L"the package must lie in the server's data directory");

    const std::wstring fileName =
        entry.substr(entry.find_last_of(L'/') == std::wstring::npos ? 0 : entry.find_last_of(L'/') + 1);
    const size_t dot = fileName.find_last_of(L'.');
    const std::wstring directory = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
    if (fileName.empty() || directory.empty() || directory == L"." || directory == L"..")
        ThrowServerMessage(2518, shown, target, L"the package's file name has no part before its last dot");

    // Symbolic links may not lead out of the data directory either.
    std::error_code error;
    const fs::path dataDirectory = fs::weakly_canonical(fs::path(WideToUtf8(GetServerDataPath())), error);
    const fs::path resolved = fs::weakly_canonical(dataDirectory / relative, error);
    if (error || !IsInside(dataDirectory, resolved))
        ThrowServerMessage(2518, shown, target, L"the package must lie in the server's data directory");
    if (!fs::is_regular_file(resolved, error)) ThrowServerMessage(2519);

    m_placeholders.SetPlaceHolder(L"@AGENTLOCALPATH@", entry);
    m_placeholders.SetPlaceHolder(L"@AGENTFILENAME@", fileName);
    m_placeholders.SetPlaceHolder(L"@AGENTDIRECTORY@", directory);
    m_shellPlaceholders.SetPlaceHolder(L"@AGENTLOCALPATH@", QuoteForShell(entry));
    m_shellPlaceholders.SetPlaceHolder(L"@AGENTFILENAME@", QuoteForShell(fileName));
    m_shellPlaceholders.SetPlaceHolder(L"@AGENTDIRECTORY@", QuoteForShell(directory));
}

void CAgentUnixSSHInstaller::FailStep(const SshCommandStep& step, const std::wstring& parameter) const {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(static_cast<uint32_t>(step.failure), CleanTargetText(parameter));
    throw e;
}

void CAgentUnixSSHInstaller::RunCommandTable(const SshCommandStep* table, int timeoutMs, std::wstring& output,
                                             std::wstring& errors) {
    FillPlaceHolders();
    CSshPrograms programs(Config());
    programs.PrepareKnownHosts();
    for (const SshCommandStep* step = table; step->program != SshCommandStep::kEnd; ++step) {
        output.clear();
        errors.clear();
        ArgvRun run;
        if (step->program == SshCommandStep::kCopy)
            run = programs.Copy(m_destination, m_placeholders.Apply(step->command), m_workingDirectory, timeoutMs);
        else
            run = programs.Command(m_destination, m_shellPlaceholders.Apply(step->command),
                                   WideToUtf8(m_placeholders.Apply(step->input)), timeoutMs);
        if (step->before != -1) Report(kLevelInfo, static_cast<uint32_t>(step->before));
        KVLOG(KvLogDebug, CSshPrograms::DescribeRun(run, m_destination.credential));

        SshRunResult result;
        try {
            result = RunSshProgram(run);
        } catch (const CKvLocalizedException&) {
            throw;
        } catch (const Exception& e) {
            FailStep(*step, e.text());
        }
        if (!result.ended) FailStep(*step, FormatText(7280));
        const std::wstring errorText = CleanTargetText(result.errors);
        if (result.exitCode != 0 || !errorText.empty())
            FailStep(*step, errorText.empty() ? DescribeSshExit(run, result.exitCode) : errorText);
        output = result.output;
        errors = result.errors;
        if (step->after != -1) Report(kLevelInfo, static_cast<uint32_t>(step->after));
    }
}

bool CAgentUnixSSHInstaller::CanInstall() {
    Report(kLevelInfo, 7275);
    if (m_destination.login.empty() && !m_destination.credential.keyFile) {
        // Only a Windows computer can be reached with the server's own account.
        OnLevelMessage(kLevelWarning, L"SSH needs a login.");
        Report(kLevelInfo, 7278);
        return false;
    }
    CheckDestination();
    if (!m_target.address.IsValid() || !TestTcpConnect(m_target.address, m_options.port, m_options.portProbeMs)) {
        Report(kLevelInfo, 7277);
        return false;
    }
    Report(kLevelInfo, 7276);
    std::wstring output, errors;
    try {
        RunCommandTable(kProbeTable, Config().GetSshCheckTimeout() * 1000, output, errors);
    } catch (const CKvLocalizedException& e) {
        OnLevelMessage(kLevelWarning, LocalizeText(e.text()));
        Report(kLevelInfo, 7278);
        return false;
    } catch (const Exception& e) {
        OnLevelMessage(kLevelWarning, e.text());
        Report(kLevelInfo, 7278);
        return false;
    }
    const std::wstring system = CleanTargetText(output);
    Report(kLevelInfo, 7269, system);
    m_systemKind = ToLower(system).find(L"darwin") != std::wstring::npos ? kMac : kUnix;
    return true;
}

void CAgentUnixSSHInstaller::RegisterListener() {
    if (m_listener != nullptr) return;
    CEventListeners* table = m_options.registrations;
    if (table == nullptr) {
        CKvSessionManager* manager = GetSessionManager();
        if (manager == nullptr || manager->GetAgentsManager() == nullptr)
            throw Exception(L"The server's agent registry is not running; no agent can be awaited.", -1);
        table = &manager->GetAgentsManager()->GetAgentConnectListeners();
    }
    m_registration = std::make_shared<SshRegistrationSignal>();
    m_listener = table->AddListener(CAgentConnectEventID(m_target.agentGuid),
                                    std::make_unique<RegistrationListener>(m_registration));
    m_listenerTable = table;
}

void CAgentUnixSSHInstaller::RunCleanUp(int timeoutMs, bool passFailureOn) {
    if (m_workingDirectory.empty()) return;
    std::wstring output, errors;
    try {
        RunCommandTable(kCleanUpTable, timeoutMs, output, errors);
    } catch (const CKvLocalizedException& e) {
        if (passFailureOn) throw;
        OnLevelMessage(kLevelWarning, LocalizeText(e.text()));
    } catch (const Exception& e) {
        if (passFailureOn) throw;
        OnLevelMessage(kLevelWarning, e.text());
    }
}

void CAgentUnixSSHInstaller::Install() {
    Report(kLevelInfo, 7279);
    CheckDestination();
    if (m_target.agentGuid.empty()) throw Exception(L"The computer has no agent id to register with.", -1);
    RegisterListener();
    FillPlaceHolders();
    SetPackagePlaceHolders();

    const int timeoutMs = Config().GetSshInstallTimeout() * 1000;
    std::wstring output, errors;
    try {
        if (m_workingDirectory.empty()) {
            RunCommandTable(kWorkingDirectoryTable, timeoutMs, output, errors);
            const std::wstring directory = CleanTargetText(output);
            const std::wstring suffix = directory.size() > wcslen(kWorkingDirectoryPrefix)
                                            ? directory.substr(wcslen(kWorkingDirectoryPrefix))
                                            : std::wstring();
            if (directory.compare(0, wcslen(kWorkingDirectoryPrefix), kWorkingDirectoryPrefix) != 0 || suffix.empty() ||
                !std::all_of(suffix.begin(), suffix.end(), [](wchar_t c) {
                    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
                }))
                FailStep(kWorkingDirectoryTable[0], L"mktemp gave no private directory: " + directory);
            m_workingDirectory = directory;
            m_placeholders.SetPlaceHolder(L"@WORKDIR@", directory);
            m_shellPlaceholders.SetPlaceHolder(L"@WORKDIR@", QuoteForShell(directory));
        }
        RunCommandTable(kInstallationTable, timeoutMs, output, errors);
    } catch (...) {
        // The target keeps nothing of a failed installation; the job sees the
        // installation's failure, not the clean-up's.
        RunCleanUp(timeoutMs, false);
        throw;
    }
    RunCleanUp(timeoutMs, false);

    Report(kLevelInfo, 7422);
    bool registered = false;
    {
        std::unique_lock<std::mutex> hold(m_registration->mutex);
        registered = m_registration->changed.wait_for(hold, std::chrono::milliseconds(m_options.registrationWaitMs),
                                                      [this] { return m_registration->registered; });
    }
    if (!registered) ThrowServerMessage(2520);
    Report(kLevelInfo, 7423);
}
