#pragma once
// The administrative share of a Windows computer's system drive, as the agent
// installation and the computer information job use it: connect with an
// account, make directories, copy files there, read a file, remove a tree.
//
// Paths are in the share's Windows form "\\<address>\C$\dir\file" (see
// BuildAdminSharePath); the host part must be the connected address. Every
// result is a Windows error code (0 success), so that messages keep their
// parameters: 5 access denied, 53 network path not found, 87 bad parameter,
// 123 bad name, 1326 logon failure, 2 and 3 file or path not found.

#include "service/CIpAddress.h"

#include <cstdint>
#include <memory>
#include <string>

class IAdminShare {
public:
    virtual ~IAdminShare() = default;

    // Connects to "\\<address>\C$\" with the login (a user name, or
    // "DOMAIN\user") and password; an empty login means the credentials of
    // the server's own account (its Kerberos ticket), never a guest or
    // anonymous session. Succeeds only when the share's root can be read and
    // written. A connection made before is ended first.
    virtual uint32_t Connect(const CIpAddress& address, const std::wstring& login, const std::wstring& password) = 0;
    // Ends the connection (nothing when none is made).
    virtual void Disconnect() = 0;

    // Creates every missing directory of the path.
    virtual uint32_t CreateDirectoryTree(const std::wstring& sharePath) = 0;
    // Copies a local file to the share path, replacing a file of that name.
    virtual uint32_t CopyFileTo(const std::wstring& localPath, const std::wstring& sharePath) = 0;
    // Up to maxBytes of the file from offset (fewer at its end); 2 when the
    // file does not exist.
    virtual uint32_t ReadFile(const std::wstring& sharePath, uint64_t offset, size_t maxBytes, std::string& bytes) = 0;
    // Removes the directory with everything in it (a missing one: 0).
    virtual uint32_t RemoveTree(const std::wstring& sharePath) = 0;
};

// The libsmbclient implementation.
std::unique_ptr<IAdminShare> MakeSmbAdminShare();
