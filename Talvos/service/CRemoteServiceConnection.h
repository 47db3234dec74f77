#pragma once
// The service control manager of one remote computer with the bounded waits
// of the agent installation: a start or stop is followed by up to 100 status
// polls 100 ms apart (258, the wait time-out, when the state is not
// reached), and a removal is waited for in 100 ms steps.

#include "service/IRemoteServiceControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CRemoteServiceConnection {
public:
    static constexpr uint32_t kWaitTimeout = 258;
    static constexpr int kPollCount = 100;
    static constexpr uint32_t kPollMs = 100;

    // The control (owned) and the sleep between polls (default: a real sleep).
    explicit CRemoteServiceConnection(std::unique_ptr<IRemoteServiceControl> control,
                                      std::function<void(uint32_t)> sleep = {});
    virtual ~CRemoteServiceConnection();

    uint32_t Open(const CIpAddress& address, const std::wstring& login, const std::wstring& password);
    void Close();
    bool IsOpen() const { return m_open; }

    // True when the service can be asked for its state.
    bool ServiceExists(const std::wstring& name);
    // While the service exists, sleeps 100 ms and takes 100 ms off the time;
    // true when it is gone with time left.
    bool WaitServiceGone(const std::wstring& name, int32_t timeoutMs);

    uint32_t CreateService(const std::wstring& name, const std::wstring& displayName, const std::wstring& programPath);
    uint32_t DeleteService(const std::wstring& name);
    uint32_t IsRunning(const std::wstring& name, bool& running);
    // Starts the service, then polls until it runs: 0, the query's error, or 258.
    uint32_t StartThenWait(const std::wstring& name);
    // Sends the stop control, then polls until it stopped: 0, an error, or 258.
    uint32_t StopThenWait(const std::wstring& name);

private:
    uint32_t WaitForState(const std::wstring& name, uint32_t wanted);

    std::unique_ptr<IRemoteServiceControl> m_control;
    std::function<void(uint32_t)> m_sleep;
    bool m_open = false;
};
