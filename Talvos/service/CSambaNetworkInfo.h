#pragma once
// Network information through the Samba client tools: the server information
// of a computer from "rpcclient -c srvinfo" with an account (its credentials
// in a 0600 authentication file for the one call; without a login the
// Kerberos ticket of the account the server runs as, never an anonymous
// session), the LAN group of this computer from the "workgroup" setting of
// smb.conf.

#include "service/INetworkInfo.h"

#include <string>

class CSambaNetworkInfo : public INetworkInfo {
public:
    // The program run for server information and the Samba configuration
    // file read for the workgroup.
    explicit CSambaNetworkInfo(std::wstring rpcclient = L"rpcclient", std::wstring smbConf = L"/etc/samba/smb.conf");

    uint32_t GetServerInfo(const std::wstring& host, ServerInfo101& info) override;
    uint32_t GetServerInfoAs(const std::wstring& host, const std::wstring& login, const std::wstring& password,
                             ServerInfo101& info) override;
    bool GetLocalWorkgroup(std::wstring& name) override;

    // The fields of rpcclient's srvinfo answer; false when it has no platform
    // id or version.
    static bool ParseSrvinfo(const std::wstring& output, ServerInfo101& info);
    // The Windows error code of a failed rpcclient run, from its NT status.
    static uint32_t ErrorFromOutput(const std::wstring& output);

private:
    std::wstring m_rpcclient;
    std::wstring m_smbConf;
};
