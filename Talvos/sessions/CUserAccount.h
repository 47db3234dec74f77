#pragma once
// One console user account: its names, e-mail, last login, disabled flag,
// account-wide rights and status, and -- held for the account repository --
// the password digest and the name of the account's own directory inside the
// server data directory. A new record has empty texts, last login "never"
// (0xFFFFFFFF), is enabled, holds no rights and has status 0.

#include "nodes/CUserPermissions.h"

#include <cstdint>
#include <string>

constexpr uint32_t kNeverLoggedIn = 0xFFFFFFFF;
// The administrator's user id: always holds "All", is never disabled or removed.
constexpr uint32_t kAdministratorUserId = 0;

class CUserAccount {
public:
    CUserAccount() = default;
    CUserAccount(const CUserAccount&) = default;
    CUserAccount& operator=(const CUserAccount&) = default;
    virtual ~CUserAccount();

    std::wstring m_userName;
    std::wstring m_realName;
    std::wstring m_description;
    std::wstring m_email;
    // The stored time form (normalizeTime); kNeverLoggedIn for never.
    uint32_t m_lastLogin = kNeverLoggedIn;
    bool m_disabled = false;
    CUserPermissions m_permissions;
    // 1 while a session of the account runs, else 0; never stored in the file.
    uint32_t m_status = 0;

    // The user id (the key of the repository's map; copied into the record
    // so that a copy handed out knows whose it is).
    uint32_t GetUserId() const { return m_userId; }
    // The name of the account's directory inside the server data directory.
    const std::wstring& GetDirectory() const { return m_directory; }
    // The full path: the server data directory followed by the directory name.
    std::wstring GetDirectoryPath() const;
    // The stored password digest text (see PasswordDigest.h); empty on the
    // copies that the repository hands out.
    const std::wstring& GetPasswordDigest() const { return m_passwordDigest; }

private:
    friend class CAccountRepository;

    uint32_t m_userId = 0;
    std::wstring m_passwordDigest;
    std::wstring m_directory;
    std::wstring m_dataDirectory;
};
