#pragma once
// The service control manager of a remote Windows computer, as the agent
// installation uses it. Every result is a Windows error code (0 success;
// 1060 no such service, 1073 the service exists, 5 access denied, 53 no
// network path, 1326 logon failure, 87 a bad parameter).

#include "service/CIpAddress.h"

#include <cstdint>
#include <memory>
#include <string>

class IRemoteServiceControl {
public:
    // Service states as the service control manager reports them.
    static constexpr uint32_t kStateStopped = 1;
    static constexpr uint32_t kStateStartPending = 2;
    static constexpr uint32_t kStateStopPending = 3;
    static constexpr uint32_t kStateRunning = 4;

    virtual ~IRemoteServiceControl() = default;

    // Opens the manager of the computer with the account (empty login: the
    // server account's Kerberos ticket, never an anonymous session).
    virtual uint32_t Open(const CIpAddress& address, const std::wstring& login, const std::wstring& password) = 0;
    virtual void Close() = 0;

    // The current state of the service (1060 when there is none).
    virtual uint32_t QueryState(const std::wstring& name, uint32_t& state) = 0;
    // An own-process service of the local system account that runs the
    // program path (a path on the target, arguments included).
    virtual uint32_t Create(const std::wstring& name, const std::wstring& displayName,
                            const std::wstring& programPath) = 0;
    // Starts the service without start arguments.
    virtual uint32_t Start(const std::wstring& name) = 0;
    // Sends the stop control.
    virtual uint32_t Stop(const std::wstring& name) = 0;
    // Marks the service for deletion.
    virtual uint32_t Delete(const std::wstring& name) = 0;
};

// Samba's "net rpc service" implementation.
std::unique_ptr<IRemoteServiceControl> MakeSambaServiceControl();
