#pragma once
// The administrative share over libsmbclient: one client context per
// connection, the share's URL "smb://<address>/C$/...", the credentials
// handed to the library only through its authentication callback. Ending
// the connection frees the context, so nothing stays connected behind the
// caller's back (a second connection to the same name is a new one).

#include "service/IAdminShare.h"

#include <string>

struct _SMBCCTX;

class CSmbAdminShare : public IAdminShare {
public:
    CSmbAdminShare();
    ~CSmbAdminShare() override;
    CSmbAdminShare(const CSmbAdminShare&) = delete;
    CSmbAdminShare& operator=(const CSmbAdminShare&) = delete;

    uint32_t Connect(const CIpAddress& address, const std::wstring& login, const std::wstring& password) override;
    void Disconnect() override;
    uint32_t CreateDirectoryTree(const std::wstring& sharePath) override;
    uint32_t CopyFileTo(const std::wstring& localPath, const std::wstring& sharePath) override;
    uint32_t ReadFile(const std::wstring& sharePath, uint64_t offset, size_t maxBytes, std::string& bytes) override;
    uint32_t RemoveTree(const std::wstring& sharePath) override;

    // The Windows error code of an errno that libsmbclient set.
    static uint32_t WindowsErrorFromErrno(int error, bool connecting);
    // The URL of a share path of the host, its names percent-encoded; false
    // when the path is not on that host's C$ share or holds a name that a
    // Windows path cannot carry ("..", control characters, wildcards).
    static bool ShareUrl(const std::wstring& host, const std::wstring& sharePath, std::string& url);

private:
    static void AuthCallback(_SMBCCTX* context, const char* server, const char* share, char* workgroup,
                             int workgroupLength, char* user, int userLength, char* password, int passwordLength);
    uint32_t RemoveTreeUrl(const std::string& url, int depth);

    _SMBCCTX* m_context = nullptr;
    std::wstring m_host;
    std::string m_domain;
    std::string m_user;
    std::string m_password;
};
