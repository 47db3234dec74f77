#pragma once
// The credentials for one run of a Samba client tool ("net", "rpcclient"):
// an authentication file of mode 0600 in a private temporary directory,
// removed when the object goes, so that no password stands in an argv or an
// environment that other processes can read.

#include <string>
#include <vector>

class SambaAuthFile {
public:
    SambaAuthFile() = default;
    ~SambaAuthFile();
    SambaAuthFile(const SambaAuthFile&) = delete;
    SambaAuthFile& operator=(const SambaAuthFile&) = delete;

    // Writes the file for a login ("user" or "DOMAIN\user") and password;
    // false when a value holds a line break or other control character, or
    // the file cannot be written.
    bool Create(const std::wstring& login, const std::wstring& password);
    const std::string& Path() const { return m_path; }

    // The tool options of the credentials: "-A <file>" with a login, else the
    // Kerberos ticket of the account the server runs as, with no fallback to
    // a password prompt or an anonymous session.
    std::vector<std::wstring> Options() const;

private:
    void Remove();

    std::string m_directory;
    std::string m_path;
};
