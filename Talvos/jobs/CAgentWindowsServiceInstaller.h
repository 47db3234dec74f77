#pragma once
// Installs the agent on a Windows computer that has none: the setup files
// go over the computer's administrative share into a temporary directory,
// beside them the response file with the agent's set-up parameters, and a
// temporary service runs the setup program there. The installer then watches
// "setup.log" on the share and waits for the new agent to register, and
// removes the service and the directory again.

#include "jobs/CAgentInstallerBase.h"
#include "service/IAdminShare.h"
#include "service/IRemoteServiceControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEventListener;
class CEventListeners;
class CRemoteServiceConnection;

// Reads a growing "setup.log" in bounded pieces and hands out only whole new
// lines: a file that starts with the UTF-16 byte-order mark as UTF-16LE,
// any other as 8-bit text (UTF-8). Control characters (NUL included) become
// blanks; a line longer than kMaxLineBytes counts as ended there.
class CSetupLogReader {
public:
    static constexpr size_t kMaxReadBytes = 1024 * 1024;
    static constexpr size_t kMaxLineBytes = 64 * 1024;

    // Where the next read starts.
    uint64_t Offset() const { return m_offset; }
    // Takes the bytes read from Offset() and appends the lines they end.
    void Consume(const std::string& bytes, std::vector<std::wstring>& lines);
    // Whether a line reports a failure: 6 characters or more, the first five
    // "ERROR" in any case.
    static bool IsErrorLine(const std::wstring& line);

private:
    enum class Encoding { Unknown, Utf16, Text };
    Encoding m_encoding = Encoding::Unknown;
    uint64_t m_offset = 0;
};

class CAgentWindowsServiceInstaller : public CAgentInstallerBase {
public:
    // The waits of a deployment (defaults as deployed; tests shorten them).
    struct Waits {
        uint32_t setupSeconds = 180;    // setup completion, polled each second
        uint32_t serviceGoneMs = 5000;  // removal of the setup service
        uint32_t directoryRemovalDelayMs = 3000;
        uint32_t probeTimeoutMs = 2500;  // TCP port 445
    };

    explicit CAgentWindowsServiceInstaller(const AgentInstallTarget& target);
    ~CAgentWindowsServiceInstaller() override;

    bool CanInstall() override;
    void Install() override;

    // ---- what a deployment works with (defaults: Samba's share and service
    // control, a real sleep, the agents' registry of the session manager) ----
    void SetAdminShare(std::unique_ptr<IAdminShare> share);
    void SetServiceControl(std::unique_ptr<IRemoteServiceControl> control);
    void SetSleep(std::function<void(uint32_t)> sleep);
    void SetWaits(const Waits& waits) { m_waits = waits; }
    void SetRegistrationListeners(CEventListeners* listeners) { m_listeners = listeners; }
    // Called after each pass of the setup wait (tests act on the target there).
    void SetSetupPassHook(std::function<void(int pass)> hook) { m_passHook = std::move(hook); }
    // The port probed by CanInstall (445).
    void SetProbePort(int port) { m_probePort = port; }

    // "\\<address>\C$\$orlani$temp\..." of the target's temporary base.
    std::wstring GetTargetSharePath() const;

private:
    [[noreturn]] void Fail(uint32_t id);
    [[noreturn]] void Fail(uint32_t id, const CKvMessageParam& p1);
    [[noreturn]] void Fail(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);
    [[noreturn]] void Fail(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                           const CKvMessageParam& p3);

    void ConnectShare();
    void RemoveOldService();
    void PrepareTargetDirectory();
    void CreateAndStartService();
    void WaitForSetup();
    void RemoveService();
    void RemoveTargetDirectory();
    void RegisterListener();
    void UnregisterListener();

    std::unique_ptr<IAdminShare> m_share;
    std::unique_ptr<CRemoteServiceConnection> m_services;
    std::unique_ptr<IRemoteServiceControl> m_control;  // until the connection takes it
    std::function<void(uint32_t)> m_sleep;
    std::function<void(int)> m_passHook;
    Waits m_waits;
    int m_probePort = 445;

    std::wstring m_targetShareDir;  // "\\addr\C$\$orlani$temp"
    std::vector<std::wstring> m_installerFiles;
    std::vector<std::wstring> m_agentFiles;
    bool m_shareConnected = false;

    CEventListeners* m_listeners = nullptr;
    CEventListener* m_listener = nullptr;
    std::shared_ptr<std::atomic<bool>> m_registered;
};
