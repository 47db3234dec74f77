#pragma once
// Finds out what state a computer is in and tells the consoles: the agent
// state code, the operating system, whether an agent is installed. For a
// computer of the tree (kind 2) the state is stored with the node; browsed
// entries (kinds 0 and 1) are only reported. Without a full probe a computer
// of the tree only has a pull-mode agent asked to synchronise, and its
// current status is posted.

#include "jobs/CJobBase.h"
#include "service/CIpAddress.h"
#include "service/CKvVekMessage.h"

#include <cstdint>
#include <functional>
#include <string>

class CServerServiceConfig;

class CComputerInfoJob : public CJobBase, public CKvVekMessage {
public:
    static constexpr uint32_t kKindNetworkEntry = 0;
    static constexpr uint32_t kKindBrowsedComputer = 1;
    static constexpr uint32_t kKindTreeComputer = 2;

    // The operating-system probe over SSH ("uname" as the login); true with
    // the text when it succeeded.
    using SshProbe = std::function<bool(const CServerServiceConfig& config, const CIpAddress& address,
                                        const std::wstring& login, const std::wstring& password, std::wstring& text)>;

    CComputerInfoJob(uint32_t owner, uint32_t kind, uint32_t nodeId, const std::wstring& netName, bool fullProbe,
                     const std::wstring& login, const std::wstring& password);
    ~CComputerInfoJob() override;

    void Run() override;
    // Progress lines go to the node log of a computer of the tree.
    void OnLevelMessage(int level, const std::wstring& text) override;

    // ---- for tests ----
    void SetSshProbe(SshProbe probe) { m_sshProbe = std::move(probe); }
    void SetSshPort(int port) { m_sshPort = port; }
    // The operating-system text of the last full probe.
    const std::wstring& GetOsText() const { return m_osText; }
    int32_t GetState() const { return m_state; }

private:
    void LightRefresh(const CServerServiceConfig& config, const CIpAddress& address);
    void FullProbe(const CServerServiceConfig& config, const CIpAddress& address);
    std::wstring ProbeOperatingSystem(const CServerServiceConfig& config, const CIpAddress& address);
    void ReportFailure(const wchar_t* what);

    uint32_t m_owner;
    uint32_t m_kind;
    uint32_t m_nodeId;
    std::wstring m_netName;
    bool m_fullProbe;
    std::wstring m_login;
    std::wstring m_password;
    SshProbe m_sshProbe;
    int m_sshPort = 22;
    std::wstring m_osText;
    int32_t m_state = -1;
};
