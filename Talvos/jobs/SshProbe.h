#pragma once
// The SSH programs the agent installer and the operating-system probe share
// (OpenSSH's ssh and scp, sshpass for passwords), and the probe itself:
// "uname" run on the target as the login.
//
// What keeps a target's text from changing what runs: the remote command is
// one argument of ssh, every value in it is quoted for the POSIX shell, and a
// host or login that is no plain host name, address or user name is refused
// before any program starts. Passwords and pass phrases reach sshpass on a
// descriptor of their own, never its argument vector. Host keys are checked
// against the server's own known-hosts file.

#include "corlibw/Process.h"
#include "service/CIpAddress.h"

#include <cstdint>
#include <string>
#include <vector>

class CServerServiceConfig;

// The longest text of a target that goes into a message or a log line.
constexpr size_t kMaxTargetTextLength = 1024;

// value in single quotes for the POSIX shell; a quote inside becomes '\''.
std::wstring QuoteForShell(const std::wstring& value);
// A host name (letters, digits, "-" and "." in labels of 1 to 63 characters,
// no label starting or ending with "-", at most 253 characters) or a dotted
// IPv4 address.
bool IsSshHostName(const std::wstring& name);
// A user name of the POSIX portable set: letters, digits, ".", "_" and "-",
// not starting with "-", at most 32 characters.
bool IsSshUserName(const std::wstring& login);
// Text a target printed (UTF-8 bytes, possibly cut in a character): control
// characters become blanks, the ends are trimmed and the rest is cut to
// kMaxTargetTextLength characters.
std::wstring CleanTargetText(const std::string& bytes);
std::wstring CleanTargetText(const std::wstring& text);

// How the server logs in on a target.
struct SshCredential {
    bool keyFile = false;
    std::wstring keyIdentifier;  // key form: the console's "SSHPRIVKEYFILE:" + key name
    std::wstring keyPath;        // key form: the key file on the server
    std::wstring passPhrase;     // key form: empty when the key has none
    std::wstring password;       // password form
};

// Whether the text is the console's key form ("SSHPRIVKEYFILE:" and a name).
bool IsSshKeyCredential(const std::wstring& credential);
// The credential of an installer's or probe's text. A key identifier is
// resolved through the server's key store; one that names no stored key
// throws Exception.
SshCredential ResolveSshCredential(const std::wstring& credential);

// One target of the SSH programs.
struct SshDestination {
    std::wstring login;
    std::wstring host;  // checked with IsSshHostName by the callers
    int port = 22;
    SshCredential credential;
};

// The argument vectors of the SSH programs, as the server's settings name
// them (ssh_program, scp_program, sshpass_program, ssh_known_hosts,
// ssh_host_key_policy).
class CSshPrograms {
public:
    explicit CSshPrograms(const CServerServiceConfig& config);

    // ssh running one remote command (one argument, parsed by the target's
    // shell) with input on its standard input.
    ArgvRun Command(const SshDestination& to, const std::wstring& remoteCommand, const std::string& input,
                    int timeoutMs) const;
    // scp copying a local file into a directory of the target.
    ArgvRun Copy(const SshDestination& to, const std::wstring& localPath, const std::wstring& remoteDirectory,
                 int timeoutMs) const;

    // Makes the known-hosts file's directory (0700) when it is missing, so
    // that "accept-new" can record a key.
    void PrepareKnownHosts() const;
    const std::wstring& GetKnownHostsFile() const { return m_knownHosts; }

    // "Executing:" + program + " : " + the arguments, the secrets masked.
    static std::wstring DescribeRun(const ArgvRun& run, const SshCredential& credential);

private:
    std::vector<std::wstring> CommonOptions(const SshDestination& to) const;
    // sshpass in front where a password or pass phrase must be typed.
    ArgvRun Wrap(const SshDestination& to, std::vector<std::wstring> argv, int timeoutMs) const;

    std::wstring m_ssh;
    std::wstring m_scp;
    std::wstring m_sshpass;
    std::wstring m_knownHosts;
    bool m_acceptNew = false;
};

// What a run of an SSH program gave: ended in time or not, its exit code and
// its outputs as text (bounded).
struct SshRunResult {
    bool ended = false;
    uint32_t exitCode = 0;
    std::wstring output;
    std::wstring errors;
};
// Runs one program; throws as RunArgvWithPipes when it cannot start.
SshRunResult RunSshProgram(const ArgvRun& run);
// What a failed run's exit code says when its error output is empty (ssh
// stays quiet about its own failures): sshpass's codes for a refused secret
// or an unknown host key, ssh's 255 for a failed connection or login.
std::wstring DescribeSshExit(const ArgvRun& run, uint32_t exitCode);

// Step 1 of the operating-system probe: only for the login "root" and a
// target whose TCP port 22 answers within 2500 ms, "uname" runs with the
// credential and ssh_check_timeout. True with the cleaned standard output
// when the program ended in time with exit code 0 and an empty error output.
bool RunUnameOverSsh(const CServerServiceConfig& config, const CIpAddress& address, const std::wstring& login,
                     const std::wstring& credential, std::wstring& output);
