#include "jobs/CAgentWindowsServiceInstaller.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "jobs/CAgentSetupParamWriter.h"
#include "service/CAgentInstallerPaths.h"
#include "service/CKvLocalizedException.h"
#include "service/CRemoteServiceConnection.h"
#include "service/ComponentTable.h"
#include "service/FileTools.h"
#include "service/NetTools.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"
#include "service/WindowsErrorText.h"
#include "sessions/CAgentConnectEventID.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CEventListener.h"
#include "sessions/CEventListeners.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kInfo = 2;
constexpr int kWarning = 3;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr size_t kMaxCredential = 259;
constexpr size_t kMaxParameter = 1024;
const wchar_t* const kResponseFile = L"installvekagent.iss";
const wchar_t* const kSetupLog = L"setup.log";

// Marks the awaited registration; the listener table owns it, the installer
// shares the flag.
class CRegistrationListener : public CEventListener {
public:
    explicit CRegistrationListener(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    void OnEvent() override { m_flag->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Text that came from the target: control characters become blanks and it
// is cut to what a message parameter carries.
std::wstring CleanTargetText(std::wstring text) {
    for (wchar_t& c : text)
        if (c < 0x20 || c == 0x7F) c = L' ';
    if (text.size() > kMaxParameter) text.resize(kMaxParameter);
    return text;
}

// An entry of the installer list names a file inside the data directory: a
// relative path without "..", in either separator form.
bool ResolveInsideDataDirectory(const std::wstring& entry, std::wstring& path) {
    const std::wstring local = NormalizeSlashes(entry);
    if (local.empty() || local[0] == L'/' || (local.size() > 1 && local[1] == L':')) return false;
    size_t start = 0;
    while (start <= local.size()) {
        const size_t end = std::min(local.find(L'/', start), local.size());
        if (local.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    if (GetFileName(local).empty()) return false;
    path = JoinPath(GetServerDataPath(), local);
    // A link inside the data directory must not lead out of it either.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(WideToUtf8(GetServerDataPath()), error);
    const std::filesystem::path real = std::filesystem::weakly_canonical(WideToUtf8(path), error);
    if (error) return false;
    const auto mismatch = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    return mismatch.first == base.end();
}

// Decodes UTF-16LE code units; a lone surrogate becomes U+FFFD.
std::wstring DecodeUtf16(const std::string& bytes) {
    std::wstring out;
    const size_t units = bytes.size() / 2;
    auto unit = [&bytes](size_t i) {
        return static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (size_t i = 0; i < units; ++i) {
        const uint16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(0xFFFD);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::wstring StripLineEnd(std::wstring line) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return line;
}

}  // namespace

// ---- CSetupLogReader -------------------------------------------------------

bool CSetupLogReader::IsErrorLine(const std::wstring& line) {
    if (line.size() < 6) return false;
    std::wstring head = line.substr(0, 5);
    for (wchar_t& c : head) c = static_cast<wchar_t>(std::towupper(c));
    return head == L"ERROR";
}

void CSetupLogReader::Consume(const std::string& bytes, std::vector<std::wstring>& lines) {
    size_t pos = 0;
    if (m_encoding == Encoding::Unknown) {
        if (bytes.size() < 2) {
            // One byte may be the start of the mark: decide once two are there.
            if (bytes.empty() || static_cast<unsigned char>(bytes[0]) == 0xFF) return;
            m_encoding = Encoding::Text;
        } else if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
            m_encoding = Encoding::Utf16;
            pos = 2;
        } else {
            m_encoding = Encoding::Text;
        }
    }
    if (m_encoding == Encoding::Utf16) {
        for (;;) {
            size_t end = std::string::npos;
            for (size_t i = pos; i + 1 < bytes.size() && i - pos < kMaxLineBytes; i += 2) {
                if (bytes[i] == '\n' && bytes[i + 1] == '\0') {
                    end = i;
                    break;
                }
            }
            if (end != std::string::npos) {
                lines.push_back(CleanTargetText(StripLineEnd(DecodeUtf16(bytes.substr(pos, end - pos)))));
                pos = end + 2;
            } else if (bytes.size() - pos >= kMaxLineBytes) {
                lines.push_back(CleanTargetText(DecodeUtf16(bytes.substr(pos, kMaxLineBytes))));
                pos += kMaxLineBytes;
            } else {
                break;
            }
        }
    } else {
        for (;;) {
            const size_t end = bytes.find('\n', pos);
            if (end != std::string::npos && end - pos <= kMaxLineBytes) {
                lines.push_back(CleanTargetText(StripLineEnd(Utf8ToWide(bytes.substr(pos, end - pos)))));
                pos = end + 1;
            } else if (bytes.size() - pos >= kMaxLineBytes) {
                lines.push_back(CleanTargetText(Utf8ToWide(bytes.substr(pos, kMaxLineBytes))));
                pos += kMaxLineBytes;
            } else {
                break;
            }
        }
    }
    m_offset += pos;
}

// ---- CAgentWindowsServiceInstaller ----------------------------------------

CAgentWindowsServiceInstaller::CAgentWindowsServiceInstaller(const AgentInstallTarget& target)
    : CAgentInstallerBase(target) {
    m_sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CAgentWindowsServiceInstaller::~CAgentWindowsServiceInstaller() {
    UnregisterListener();
    if (m_services) m_services->Close();
    if (m_share) m_share->Disconnect();
}

void CAgentWindowsServiceInstaller::SetAdminShare(std::unique_ptr<IAdminShare> share) { m_share = std::move(share); }

void CAgentWindowsServiceInstaller::SetServiceControl(std::unique_ptr<IRemoteServiceControl> control) {
    m_control = std::move(control);
}

void CAgentWindowsServiceInstaller::SetSleep(std::function<void(uint32_t)> sleep) { m_sleep = std::move(sleep); }

void CAgentWindowsServiceInstaller::Fail(uint32_t id) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id);
    throw e;
}

void CAgentWindowsServiceInstaller::Fail(uint32_t id, const CKvMessageParam& p1) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, p1);
    throw e;
}

void CAgentWindowsServiceInstaller::Fail(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, p1, p2);
    throw e;
}

void CAgentWindowsServiceInstaller::Fail(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                         const CKvMessageParam& p3) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, p1, p2, p3);
    throw e;
}

bool CAgentWindowsServiceInstaller::CanInstall() {
    Report(kInfo, 7282);
    if (TestTcpConnect(m_target.address, m_probePort, m_waits.probeTimeoutMs)) {
        Report(kInfo, 7284);
        return true;
    }
    Report(kInfo, 7283, CKvMessageParam(static_cast<int32_t>(m_probePort), 10));
    return false;
}

std::wstring CAgentWindowsServiceInstaller::GetTargetSharePath() const {
    const std::wstring base = m_target.paths ? m_target.paths->GetTempBase() : std::wstring(L"c:\\$orlani$temp\\");
    std::wstring share;
    if (!BuildAdminSharePath(share, m_target.address.ToString(), base)) return std::wstring();
    while (!share.empty() && share.back() == L'\\') share.pop_back();
    return share;
}

void CAgentWindowsServiceInstaller::ConnectShare() {
    Report(kInfo, 7424);
    if (!m_share) m_share = MakeSmbAdminShare();
    // Cut as the system's connection call takes them.
    std::wstring login = m_target.login.substr(0, std::min(m_target.login.size(), kMaxCredential));
    std::wstring password = login.empty()
                                ? std::wstring()
                                : m_target.credential.substr(0, std::min(m_target.credential.size(), kMaxCredential));
    const uint32_t code = m_share->Connect(m_target.address, login, password);
    std::fill(password.begin(), password.end(), L'\0');
    if (code == 0) {
        m_shareConnected = true;
        return;
    }
    std::wstring text = code == ERROR_ACCESS_DENIED ? FormatText(2527) : GetWindowsErrorText(code);
    if (text.empty()) text = FormatText(1502);
    m_share->Disconnect();
    CKvLocalizedException e(GetComponentDisplayName(0), static_cast<int32_t>(code), nullptr, -1);
    e.ReportPortable(2507, login, text);
    throw e;
}

void CAgentWindowsServiceInstaller::RemoveOldService() {
    Report(kInfo, 7425);
    const std::wstring lookedFor = m_target.paths ? m_target.paths->GetInstallerServiceName() : L"AgentInstaller";
    const std::wstring name = m_target.paths ? m_target.paths->GetInstallerServiceCreateName() : L"AgentInstaller";
    if (!m_services->ServiceExists(lookedFor)) return;
    bool running = false;
    uint32_t code = m_services->IsRunning(name, running);
    if (code == 0 && running) code = m_services->StopThenWait(name);
    if (code == 0) code = m_services->DeleteService(name);
    if (code != 0) Fail(2509, GetWindowsErrorText(code));
    // A service marked for deletion goes once its last handle closes.
    m_services->WaitServiceGone(lookedFor, static_cast<int32_t>(m_waits.serviceGoneMs));
}

void CAgentWindowsServiceInstaller::PrepareTargetDirectory() {
    Report(kInfo, 7426);
    m_targetShareDir = GetTargetSharePath();
    if (m_targetShareDir.empty()) Fail(33);
    if (m_share->CreateDirectoryTree(m_targetShareDir) != 0)
        Fail(2508, m_targetShareDir, GetWindowsErrorText(ERROR_INVALID_NAME));

    // Every entry is checked before anything is copied.
    const std::vector<std::wstring> installer = ReadInstallerFileList(L"AgentInstaller");
    const std::vector<std::wstring> agent = ReadInstallerFileList(L"Agent");
    std::vector<std::pair<std::wstring, std::wstring>> copies;  // local path, share path
    for (const std::vector<std::wstring>* list : {&installer, &agent}) {
        for (const std::wstring& entry : *list) {
            std::wstring local;
            const std::wstring target = m_targetShareDir + L"\\" + GetFileName(entry);
            if (!ResolveInsideDataDirectory(entry, local))
                Fail(2518, CleanTargetText(entry), target, GetWindowsErrorText(ERROR_INVALID_NAME));
            copies.emplace_back(local, target);
        }
    }
    for (const auto& [local, target] : copies) {
        const uint32_t code = m_share->CopyFileTo(local, target);
        if (code != 0) Fail(2518, local, target, GetWindowsErrorText(code));
    }
    if (installer.empty() || agent.empty()) Fail(2519);
    for (const std::wstring& entry : installer) m_installerFiles.push_back(GetFileName(entry));
    for (const std::wstring& entry : agent) m_agentFiles.push_back(GetFileName(entry));

    // The response file is written here first, then copied beside the setup.
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "kv-response-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail(7589);
    const std::wstring localResponse = Utf8ToWide(pattern) + L"/" + kResponseFile;
    const std::wstring base = m_target.paths ? m_target.paths->GetTempBase() : std::wstring(L"c:\\$orlani$temp\\");
    bool written = false;
    if (CServerServiceConfig* config = GetServerConfig()) {
        CAgentSetupParamWriter writer(localResponse, *config);
        writer.SetCrLfLineEnds(true);
        written = writer.WriteComputerSettings(m_target.displayName, m_target.netName, m_target.agentGuid,
                                               m_target.setupConfig, m_target.productConfig, base);
    }
    uint32_t copied = 0;
    if (written) copied = m_share->CopyFileTo(localResponse, m_targetShareDir + L"\\" + kResponseFile);
    std::filesystem::remove_all(pattern, ignored);
    if (!written) Fail(7589);
    if (copied != 0) Fail(2518, localResponse, m_targetShareDir + L"\\" + kResponseFile, GetWindowsErrorText(copied));
}

void CAgentWindowsServiceInstaller::RegisterListener() {
    UnregisterListener();
    if (m_listeners == nullptr) {
        CKvSessionManager* manager = GetSessionManager();
        CAgentsManager* agents = manager ? manager->GetAgentsManager() : nullptr;
        if (agents != nullptr) m_listeners = &agents->GetAgentConnectListeners();
    }
    m_registered = std::make_shared<std::atomic<bool>>(false);
    if (m_listeners == nullptr) {
        KVLOG(KvLogWarning,
              L"No agents' registry: the registration of " << m_target.agentGuid << L" cannot be awaited");
        return;
    }
    m_listener = m_listeners->AddListener(CAgentConnectEventID(m_target.agentGuid),
                                          std::make_unique<CRegistrationListener>(m_registered));
}

void CAgentWindowsServiceInstaller::UnregisterListener() {
    if (m_listeners != nullptr && m_listener != nullptr)
        m_listeners->RemoveListener(CAgentConnectEventID(m_target.agentGuid), m_listener);
    m_listener = nullptr;
}

void CAgentWindowsServiceInstaller::CreateAndStartService() {
    RegisterListener();
    Report(kInfo, 2510);
    const std::wstring name = m_target.paths ? m_target.paths->GetInstallerServiceCreateName() : L"AgentInstaller";
    const std::wstring& display = name;
    const std::wstring base = m_target.paths ? m_target.paths->GetTempBase() : std::wstring(L"c:\\$orlani$temp\\");
    // The start argument goes into the program path: the service control at
    // hand starts services without arguments.
    std::wstring program = base + m_installerFiles.front();
    if (program.find(L' ') != std::wstring::npos) program = L"\"" + program + L"\"";
    std::wstring agentSetup = m_agentFiles.front();
    if (agentSetup.find(L' ') != std::wstring::npos) agentSetup = L"\"" + agentSetup + L"\"";
    const std::wstring programPath = program + L" --installer=" + agentSetup;
    if (const uint32_t code = m_services->CreateService(name, display, programPath); code != 0)
        Fail(2511, GetWindowsErrorText(code));
    Report(kInfo, 7428);
    Report(kInfo, 7429);
    const uint32_t started = m_services->StartThenWait(name);
    if (started == 0) {
        Report(kInfo, 7430);
        return;
    }
    m_services->DeleteService(name);
    RemoveTargetDirectory();
    Fail(2512, GetWindowsErrorText(started));
}

void CAgentWindowsServiceInstaller::WaitForSetup() {
    Report(kInfo, 7431);
    CSetupLogReader reader;
    const std::wstring logPath = m_targetShareDir + L"\\" + kSetupLog;
    for (uint32_t pass = 0;; ++pass) {
        if (m_registered && m_registered->load()) {
            Report(kInfo, 7432);
            return;
        }
        if (pass >= m_waits.setupSeconds) Fail(2520);
        m_sleep(1000);
        std::string bytes;
        const uint32_t code = m_share->ReadFile(logPath, reader.Offset(), CSetupLogReader::kMaxReadBytes, bytes);
        if (code == 0) {
            std::vector<std::wstring> lines;
            reader.Consume(bytes, lines);
            for (const std::wstring& line : lines) {
                if (!CSetupLogReader::IsErrorLine(line)) continue;
                KVLOG(KvLogError, m_target.displayName << L": the agent setup reported: " << line);
                CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
                e.OnMessage(line);
                throw e;
            }
        } else if (code != ERROR_FILE_NOT_FOUND) {
            KVLOG(KvLogDebug, L"The setup log " << logPath << L" cannot be read (" << code << L")");
        }
        if (m_passHook) m_passHook(static_cast<int>(pass));
    }
}

void CAgentWindowsServiceInstaller::RemoveService() {
    Report(kInfo, 7433);
    const std::wstring lookedFor = m_target.paths ? m_target.paths->GetInstallerServiceName() : L"AgentInstaller";
    const std::wstring name = m_target.paths ? m_target.paths->GetInstallerServiceCreateName() : L"AgentInstaller";
    m_services->StopThenWait(name);
    m_services->DeleteService(name);
    if (m_services->WaitServiceGone(lookedFor, static_cast<int32_t>(m_waits.serviceGoneMs)))
        Report(kInfo, 7434);
    else
        Report(kWarning, 2526);
}

void CAgentWindowsServiceInstaller::RemoveTargetDirectory() {
    Report(kInfo, 7435);
    m_sleep(m_waits.directoryRemovalDelayMs);
    if (m_share->RemoveTree(m_targetShareDir) == 0)
        Report(kInfo, 7436);
    else
        Report(kWarning, 2522, m_targetShareDir);
}

void CAgentWindowsServiceInstaller::Install() {
    m_installerFiles.clear();
    m_agentFiles.clear();
    m_shareConnected = false;
    try {
        ConnectShare();
        if (!m_control) m_control = MakeSambaServiceControl();
        m_services = std::make_unique<CRemoteServiceConnection>(std::move(m_control), m_sleep);
        std::wstring login = m_target.login.substr(0, std::min(m_target.login.size(), kMaxCredential));
        std::wstring password =
            login.empty() ? std::wstring()
                          : m_target.credential.substr(0, std::min(m_target.credential.size(), kMaxCredential));
        const uint32_t opened = m_services->Open(m_target.address, login, password);
        std::fill(password.begin(), password.end(), L'\0');
        if (opened != 0) {
            CKvLocalizedException e(GetComponentDisplayName(0), static_cast<int32_t>(opened), nullptr, -1);
            e.ReportPortable(2516, GetWindowsErrorText(opened));
            throw e;
        }
        RemoveOldService();
        PrepareTargetDirectory();
        Report(kInfo, 7427);
        CreateAndStartService();
        try {
            WaitForSetup();
        } catch (...) {
            RemoveService();
            RemoveTargetDirectory();
            throw;
        }
        RemoveService();
        RemoveTargetDirectory();
    } catch (...) {
        // Nothing stays connected after a failure: the share's context ends.
        if (m_services) m_services->Close();
        if (m_share) m_share->Disconnect();
        m_shareConnected = false;
        throw;
    }
    m_services->Close();
    if (m_shareConnected) {
        Report(kInfo, 7437);
        m_share->Disconnect();
        m_shareConnected = false;
        Report(kInfo, 7438);
    }
}
