#include "jobs/SshProbe.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CServerServiceConfig.h"
#include "service/NetTools.h"
#include "sessions/CSshKeyStore.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr uint32_t kSshPortProbeMs = 2500;
constexpr const wchar_t* kMask = L"********";

bool IsAsciiAlnum(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool IsDottedIpv4(const std::wstring& name) {
    int parts = 0;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find(L'.', pos);
        if (end == std::wstring::npos) end = name.size();
        const std::wstring part = name.substr(pos, end - pos);
        if (part.empty() || part.size() > 3) return false;
        for (wchar_t c : part)
            if (c < L'0' || c > L'9') return false;
        if (std::stoi(part) > 255) return false;
        ++parts;
        pos = end + 1;
    }
    return parts == 4;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    if (what.empty()) return;
    for (size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

bool NeedsQuotesInLog(const std::wstring& arg) {
    return arg.empty() || arg.find_first_of(L" \t\"'") != std::wstring::npos;
}

}  // namespace

std::wstring QuoteForShell(const std::wstring& value) {
    std::wstring quoted = L"'";
    for (wchar_t c : value) {
        if (c == L'\'')
            quoted += L"'\\''";
        else
            quoted += c;
    }
    quoted += L'\'';
    return quoted;
}

bool IsSshHostName(const std::wstring& name) {
    if (name.empty() || name.size() > 253) return false;
    if (IsDottedIpv4(name)) return true;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find(L'.', pos);
        if (end == std::wstring::npos) end = name.size();
        const size_t length = end - pos;
        if (length == 0 || length > 63) return false;
        if (name[pos] == L'-' || name[end - 1] == L'-') return false;
        for (size_t i = pos; i < end; ++i)
            if (!IsAsciiAlnum(name[i]) && name[i] != L'-') return false;
        pos = end + 1;
    }
    return true;
}

bool IsSshUserName(const std::wstring& login) {
    if (login.empty() || login.size() > 32 || login[0] == L'-') return false;
    for (wchar_t c : login)
        if (!IsAsciiAlnum(c) && c != L'.' && c != L'_' && c != L'-') return false;
    return true;
}

std::wstring CleanTargetText(const std::wstring& text) {
    std::wstring clean;
    clean.reserve(std::min(text.size(), kMaxTargetTextLength * 2));
    for (wchar_t c : text) {
        if (clean.size() >= kMaxTargetTextLength * 2) break;
        clean += (std::iswcntrl(static_cast<wint_t>(c)) || c < 0x20 || c == 0x7f) ? L' ' : c;
    }
    const size_t first = clean.find_first_not_of(L' ');
    if (first == std::wstring::npos) return std::wstring();
    const size_t last = clean.find_last_not_of(L' ');
    clean = clean.substr(first, last - first + 1);
    if (clean.size() > kMaxTargetTextLength) clean.resize(kMaxTargetTextLength);
    return clean;
}

std::wstring CleanTargetText(const std::string& bytes) { return CleanTargetText(Utf8ToWide(bytes)); }

bool IsSshKeyCredential(const std::wstring& credential) {
    const std::wstring prefix = CSshKeyStore::kIdentifierPrefix;
    return credential.size() > prefix.size() && credential.compare(0, prefix.size(), prefix) == 0;
}

SshCredential ResolveSshCredential(const std::wstring& credential) {
    SshCredential result;
    if (!IsSshKeyCredential(credential)) {
        result.password = credential;
        return result;
    }
    result.keyFile = true;
    result.keyIdentifier = credential;
    if (!CSshKeyStore().Resolve(credential, result.keyPath, result.passPhrase))
        throw Exception(L"The SSH key " + CleanTargetText(credential) +
                            L" is not stored on the server (it was removed or never sent).",
                        -1);
    return result;
}

CSshPrograms::CSshPrograms(const CServerServiceConfig& config)
    : m_ssh(config.GetSshProgram()),
      m_scp(config.GetScpProgram()),
      m_sshpass(config.GetSshpassProgram()),
      m_knownHosts(config.GetSshKnownHostsFile()),
      m_acceptNew(config.GetSshAcceptNewHostKeys()) {}

std::vector<std::wstring> CSshPrograms::CommonOptions(const SshDestination& to) const {
    std::vector<std::wstring> options = {
        L"-q",
        L"-F",
        L"none",
        L"-o",
        L"LogLevel=ERROR",
        L"-o",
        std::wstring(L"StrictHostKeyChecking=") + (m_acceptNew ? L"accept-new" : L"yes"),
        L"-o",
        L"UserKnownHostsFile=" + m_knownHosts,
        L"-o",
        L"GlobalKnownHostsFile=/dev/null",
        L"-o",
        L"UpdateHostKeys=no",
        L"-o",
        L"Port=" + std::to_wstring(to.port),
        L"-o",
        L"IdentityAgent=none",
        L"-o",
        L"NumberOfPasswordPrompts=1",
    };
    const SshCredential& c = to.credential;
    if (c.keyFile) {
        options.insert(options.end(), {L"-o", L"PubkeyAuthentication=yes", L"-o", L"IdentitiesOnly=yes", L"-o",
                                       L"PreferredAuthentications=publickey", L"-i", c.keyPath});
        options.insert(options.end(), {L"-o", c.passPhrase.empty() ? L"BatchMode=yes" : L"BatchMode=no"});
    } else {
        options.insert(options.end(),
                       {L"-o", L"PubkeyAuthentication=no", L"-o",
                        L"PreferredAuthentications=password,keyboard-interactive", L"-o", L"BatchMode=no"});
    }
    return options;
}

ArgvRun CSshPrograms::Wrap(const SshDestination& to, std::vector<std::wstring> argv, int timeoutMs) const {
    ArgvRun run;
    run.timeoutMs = timeoutMs;
    const SshCredential& c = to.credential;
    const std::wstring& secret = c.keyFile ? c.passPhrase : c.password;
    if (c.keyFile && secret.empty()) {
        run.argv = std::move(argv);
        return run;
    }
    // sshpass types the secret at the prompt; it reads it from descriptor 3.
    run.argv = {m_sshpass, L"-d", L"3"};
    if (c.keyFile) run.argv.insert(run.argv.end(), {L"-P", L"passphrase"});
    run.argv.insert(run.argv.end(), argv.begin(), argv.end());
    run.secret = WideToUtf8(secret) + "\n";
    return run;
}

ArgvRun CSshPrograms::Command(const SshDestination& to, const std::wstring& remoteCommand, const std::string& input,
                              int timeoutMs) const {
    std::vector<std::wstring> argv = {m_ssh};
    const std::vector<std::wstring> options = CommonOptions(to);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {L"-T", L"-x", L"-a", L"-o", L"ClearAllForwardings=yes", L"--", to.login + L"@" + to.host,
                             remoteCommand});
    ArgvRun run = Wrap(to, std::move(argv), timeoutMs);
    run.input = input;
    return run;
}

ArgvRun CSshPrograms::Copy(const SshDestination& to, const std::wstring& localPath, const std::wstring& remoteDirectory,
                           int timeoutMs) const {
    std::vector<std::wstring> argv = {m_scp};
    const std::vector<std::wstring> options = CommonOptions(to);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {L"--", localPath, to.login + L"@" + to.host + L":" + remoteDirectory + L"/"});
    return Wrap(to, std::move(argv), timeoutMs);
}

void CSshPrograms::PrepareKnownHosts() const {
    namespace fs = std::filesystem;
    const fs::path directory = fs::path(WideToUtf8(m_knownHosts)).parent_path();
    if (directory.empty()) return;
    std::error_code error;
    if (fs::exists(directory, error)) return;
    fs::create_directories(directory, error);
    if (error) {
        KVLOG(KvLogWarning, L"The directory of the SSH known hosts " << Utf8ToWide(directory.string())
                                                                     << L" could not be created: "
                                                                     << Utf8ToWide(error.message()));
        return;
    }
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
}

std::wstring CSshPrograms::DescribeRun(const ArgvRun& run, const SshCredential& credential) {
    std::wstring text = L"Executing:";
    if (!run.argv.empty()) text += run.argv[0];
    text += L" :";
    for (size_t i = 1; i < run.argv.size(); ++i) {
        text += L' ';
        text += NeedsQuotesInLog(run.argv[i]) ? QuoteArgument(run.argv[i]) : run.argv[i];
    }
    ReplaceAll(text, credential.password, kMask);
    ReplaceAll(text, credential.passPhrase, kMask);
    return text;
}

SshRunResult RunSshProgram(const ArgvRun& run) {
    SshRunResult result;
    std::string output, errors;
    result.ended = RunArgvWithPipes(run, result.exitCode, output, errors);
    result.output = Utf8ToWide(output);
    result.errors = Utf8ToWide(errors);
    return result;
}

std::wstring DescribeSshExit(const ArgvRun& run, uint32_t exitCode) {
    const bool viaSshpass = !run.secret.empty();
    const std::wstring code = L" (exit code " + std::to_wstring(exitCode) + L")";
    if (viaSshpass && exitCode == 5) return L"the computer refused the password or pass phrase" + code;
    if (viaSshpass && exitCode == 6) return L"the computer's host key is not known" + code;
    if (viaSshpass && (exitCode >= 1 && exitCode <= 4)) return L"sshpass could not log in" + code;
    if (exitCode == 255)
        return L"the SSH connection or login failed: a wrong login, password or key, or a host key that is not "
               L"in the server's known hosts" +
               code;
    return L"exit code " + std::to_wstring(exitCode);
}

bool RunUnameOverSsh(const CServerServiceConfig& config, const CIpAddress& address, const std::wstring& login,
                     const std::wstring& credential, std::wstring& output) {
    if (login != L"root" || !address.IsValid()) return false;
    if (!TestTcpConnect(address, 22, kSshPortProbeMs)) return false;
    SshDestination to;
    to.login = login;
    to.host = address.ToString();
    try {
        to.credential = ResolveSshCredential(credential);
        CSshPrograms programs(config);
        programs.PrepareKnownHosts();
        const ArgvRun run = programs.Command(to, L"uname", std::string(), config.GetSshCheckTimeout() * 1000);
        KVLOG(KvLogDebug, CSshPrograms::DescribeRun(run, to.credential));
        const SshRunResult result = RunSshProgram(run);
        if (!result.ended || result.exitCode != 0 || !CleanTargetText(result.errors).empty()) return false;
        output = CleanTargetText(result.output);
        return true;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The system of " << to.host << L" could not be asked over SSH: " << e.text());
        return false;
    }
}
