#include "service/CSambaServiceControl.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"
#include "service/SambaAuthFile.h"
#include "service/ServerProcess.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr uint32_t ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr uint32_t ERROR_SERVICE_EXISTS = 1073;
constexpr uint32_t ERROR_LOGON_FAILURE = 1326;
constexpr uint32_t ERROR_GEN_FAILURE = 31;

// What the output of a run may be, read at most: "net" prints a few lines.
constexpr size_t kMaxOutput = 64 * 1024;

// A service or display name that goes into a call as one argument of its
// own: printable, without the characters the service manager refuses.
bool IsServiceName(const std::wstring& name, bool display) {
    if (name.empty() || name.size() > 256 || name[0] == L'-') return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (!display && (c == L'/' || c == L'\\')) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<IRemoteServiceControl> MakeSambaServiceControl() { return std::make_unique<CSambaServiceControl>(); }

CSambaServiceControl::CSambaServiceControl(std::wstring program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs) {}

CSambaServiceControl::~CSambaServiceControl() { Close(); }

uint32_t CSambaServiceControl::ErrorFromOutput(const std::wstring& output) {
    static const std::pair<const wchar_t*, uint32_t> kCodes[] = {
        {L"WERR_SERVICE_DOES_NOT_EXIST", ERROR_SERVICE_DOES_NOT_EXIST},
        {L"WERR_NO_SUCH_SERVICE", ERROR_SERVICE_DOES_NOT_EXIST},
        {L"NT_STATUS_OBJECT_NAME_NOT_FOUND", ERROR_SERVICE_DOES_NOT_EXIST},
        {L"WERR_SERVICE_EXISTS", ERROR_SERVICE_EXISTS},
        {L"WERR_SERVICE_ALREADY_RUNNING", ERROR_SERVICE_ALREADY_RUNNING},
        {L"WERR_SERVICE_NOT_ACTIVE", ERROR_SERVICE_NOT_ACTIVE},
        {L"WERR_SERVICE_MARKED_FOR_DELETE", ERROR_SERVICE_MARKED_FOR_DELETE},
        {L"NT_STATUS_LOGON_FAILURE", ERROR_LOGON_FAILURE},
        {L"NT_STATUS_WRONG_PASSWORD", ERROR_LOGON_FAILURE},
        {L"NT_STATUS_NO_SUCH_USER", ERROR_LOGON_FAILURE},
        {L"WERR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
        {L"NT_STATUS_ACCESS_DENIED", ERROR_ACCESS_DENIED},
        {L"WERR_INVALID_PARAMETER", ERROR_INVALID_PARAMETER},
        {L"WERR_INVALID_NAME", 123},
        {L"NT_STATUS_IO_TIMEOUT", ERROR_SEM_TIMEOUT},
        {L"WERR_NOT_SUPPORTED", ERROR_NOT_SUPPORTED},
        {L"NT_STATUS_NOT_SUPPORTED", ERROR_NOT_SUPPORTED},
        {L"NT_STATUS_CONNECTION_REFUSED", ERROR_BAD_NETPATH},
        {L"NT_STATUS_HOST_UNREACHABLE", ERROR_BAD_NETPATH},
    };
    for (const auto& [token, code] : kCodes)
        if (output.find(token) != std::wstring::npos) return code;
    if (output.find(L"WERR_") != std::wstring::npos) return ERROR_GEN_FAILURE;
    return ERROR_BAD_NETPATH;
}

bool CSambaServiceControl::ParseState(const std::wstring& output, uint32_t& state) {
    static const std::pair<const wchar_t*, uint32_t> kStates[] = {
        {L" service is stopped.", kStateStopped},
        {L" service is start pending.", kStateStartPending},
        {L" service is stop pending.", kStateStopPending},
        {L" service is running.", kStateRunning},
        {L" service is resume pending.", 5},
        {L" service is pause pending.", 6},
        {L" service is paused.", 7},
    };
    for (const auto& [text, value] : kStates) {
        if (output.find(text) != std::wstring::npos) {
            state = value;
            return true;
        }
    }
    return false;
}

uint32_t CSambaServiceControl::Run(const std::vector<std::wstring>& arguments, std::wstring& output) {
    output.clear();
    if (!m_open) return ERROR_INVALID_HANDLE;
    SambaAuthFile auth;
    if (!m_login.empty() && !auth.Create(m_login, m_password)) return ERROR_INVALID_PARAMETER;
    std::wstring commandLine = L"rpc service";
    for (const std::wstring& argument : arguments) commandLine += L" " + QuoteArgument(argument);
    commandLine += L" -I " + QuoteArgument(m_address);
    for (const std::wstring& option : auth.Options()) commandLine += L" " + QuoteArgument(option);
    std::wstring errors;
    uint32_t exitCode = 0;
    try {
        if (!RunProcessWithPipes(m_program, commandLine, L"", m_timeoutMs, exitCode, output, errors))
            return ERROR_SEM_TIMEOUT;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"Remote service control is not possible: " << e.text());
        return ERROR_NOT_SUPPORTED;
    }
    output += errors;
    if (output.size() > kMaxOutput) output.resize(kMaxOutput);
    if (exitCode == 0) return 0;
    const uint32_t code = ErrorFromOutput(output);
    KVLOG(KvLogDebug, L"net rpc service " << (arguments.empty() ? L"" : arguments[0]) << L" on " << m_address
                                          << L" failed (" << code << L")");
    return code;
}

uint32_t CSambaServiceControl::Open(const CIpAddress& address, const std::wstring& login,
                                    const std::wstring& password) {
    Close();
    if (!address.IsValid()) return ERROR_BAD_NETPATH;
    m_address = address.ToString();
    m_login = login;
    m_password = password;
    m_open = true;
    // The listing proves that the manager answers this account.
    std::wstring output;
    const uint32_t code = Run({L"list"}, output);
    if (code != 0) Close();
    return code;
}

void CSambaServiceControl::Close() {
    m_open = false;
    std::fill(m_password.begin(), m_password.end(), L'\0');
    m_password.clear();
    m_login.clear();
}

uint32_t CSambaServiceControl::QueryState(const std::wstring& name, uint32_t& state) {
    if (!IsServiceName(name, false)) return ERROR_INVALID_PARAMETER;
    std::wstring output;
    if (const uint32_t code = Run({L"status", name}, output); code != 0) return code;
    return ParseState(output, state) ? 0 : ERROR_GEN_FAILURE;
}

uint32_t CSambaServiceControl::Create(const std::wstring& name, const std::wstring& displayName,
                                      const std::wstring& programPath) {
    if (!IsServiceName(name, false) || !IsServiceName(displayName, true) || !IsServiceName(programPath, true))
        return ERROR_INVALID_PARAMETER;
    std::wstring output;
    return Run({L"create", name, displayName, programPath}, output);
}

uint32_t CSambaServiceControl::Start(const std::wstring& name) {
    if (!IsServiceName(name, false)) return ERROR_INVALID_PARAMETER;
    std::wstring output;
    return Run({L"start", name}, output);
}

uint32_t CSambaServiceControl::Stop(const std::wstring& name) {
    if (!IsServiceName(name, false)) return ERROR_INVALID_PARAMETER;
    std::wstring output;
    return Run({L"stop", name}, output);
}

uint32_t CSambaServiceControl::Delete(const std::wstring& name) {
    if (!IsServiceName(name, false)) return ERROR_INVALID_PARAMETER;
    std::wstring output;
    return Run({L"delete", name}, output);
}
