#include "service/CRemoteServiceConnection.h"

#include <chrono>
#include <thread>

namespace {
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
}

CRemoteServiceConnection::CRemoteServiceConnection(std::unique_ptr<IRemoteServiceControl> control,
                                                   std::function<void(uint32_t)> sleep)
    : m_control(std::move(control)), m_sleep(std::move(sleep)) {
    if (!m_sleep) m_sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CRemoteServiceConnection::~CRemoteServiceConnection() { Close(); }

uint32_t CRemoteServiceConnection::Open(const CIpAddress& address, const std::wstring& login,
                                        const std::wstring& password) {
    Close();
    if (!m_control) return ERROR_INVALID_HANDLE;
    const uint32_t code = m_control->Open(address, login, password);
    m_open = code == 0;
    return code;
}

void CRemoteServiceConnection::Close() {
    if (m_open && m_control) m_control->Close();
    m_open = false;
}

bool CRemoteServiceConnection::ServiceExists(const std::wstring& name) {
    uint32_t state = 0;
    return m_open && m_control->QueryState(name, state) == 0;
}

bool CRemoteServiceConnection::WaitServiceGone(const std::wstring& name, int32_t timeoutMs) {
    while (ServiceExists(name)) {
        if (timeoutMs <= 0) return false;
        m_sleep(kPollMs);
        timeoutMs -= static_cast<int32_t>(kPollMs);
    }
    return timeoutMs > 0;
}

uint32_t CRemoteServiceConnection::CreateService(const std::wstring& name, const std::wstring& displayName,
                                                 const std::wstring& programPath) {
    return m_open ? m_control->Create(name, displayName, programPath) : ERROR_INVALID_HANDLE;
}

uint32_t CRemoteServiceConnection::DeleteService(const std::wstring& name) {
    return m_open ? m_control->Delete(name) : ERROR_INVALID_HANDLE;
}

uint32_t CRemoteServiceConnection::IsRunning(const std::wstring& name, bool& running) {
    running = false;
    if (!m_open) return ERROR_INVALID_HANDLE;
    uint32_t state = 0;
    const uint32_t code = m_control->QueryState(name, state);
    running = code == 0 && state == IRemoteServiceControl::kStateRunning;
    return code;
}

uint32_t CRemoteServiceConnection::WaitForState(const std::wstring& name, uint32_t wanted) {
    for (int pass = 0; pass < kPollCount; ++pass) {
        m_sleep(kPollMs);
        uint32_t state = 0;
        if (const uint32_t code = m_control->QueryState(name, state); code != 0) return code;
        if (state == wanted) return 0;
    }
    return kWaitTimeout;
}

uint32_t CRemoteServiceConnection::StartThenWait(const std::wstring& name) {
    if (!m_open) return ERROR_INVALID_HANDLE;
    if (const uint32_t code = m_control->Start(name); code != 0) return code;
    return WaitForState(name, IRemoteServiceControl::kStateRunning);
}

uint32_t CRemoteServiceConnection::StopThenWait(const std::wstring& name) {
    if (!m_open) return ERROR_INVALID_HANDLE;
    if (const uint32_t code = m_control->Stop(name); code != 0) return code;
    return WaitForState(name, IRemoteServiceControl::kStateStopped);
}
