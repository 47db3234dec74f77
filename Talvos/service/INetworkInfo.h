#pragma once
// Server information of a computer and the LAN group of this one, as a
// Windows network reports them (NetServerGetInfo level 101, NetWkstaGetInfo
// level 100). The server reaches them through the implementation that
// LoadNetapi32 installs; tests install their own.

#include <cstdint>
#include <string>

struct ServerInfo101 {
    uint32_t platformId = 0;
    std::wstring name;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    uint32_t type = 0;
    std::wstring comment;
};

class INetworkInfo {
public:
    virtual ~INetworkInfo() = default;
    // 0 with info filled, else a Windows error code (5 access denied, 53 no
    // network path, 50 not supported, ...).
    virtual uint32_t GetServerInfo(const std::wstring& host, ServerInfo101& info) = 0;
    // The same asked with an account (empty login: the server account's own
    // credentials); by default the account is not used.
    virtual uint32_t GetServerInfoAs(const std::wstring& host, const std::wstring& login, const std::wstring& password,
                                     ServerInfo101& info) {
        (void)login;
        (void)password;
        return GetServerInfo(host, info);
    }
    // The workgroup or domain of this computer; false when it cannot be told.
    virtual bool GetLocalWorkgroup(std::wstring& name) = 0;
};
