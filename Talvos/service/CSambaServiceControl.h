#pragma once
// Remote service control through Samba's "net rpc service" against the
// computer's address ("-I <address>"), the credentials in a 0600
// authentication file for each call. "net" can pass no start arguments, so
// a caller that needs some puts them into the program path at creation.

#include "service/IRemoteServiceControl.h"

#include <string>
#include <vector>

class CSambaServiceControl : public IRemoteServiceControl {
public:
    // The program run ("net", looked up in PATH) and the time-out of one call.
    explicit CSambaServiceControl(std::wstring program = L"net", int timeoutMs = 30000);
    ~CSambaServiceControl() override;

    uint32_t Open(const CIpAddress& address, const std::wstring& login, const std::wstring& password) override;
    void Close() override;
    uint32_t QueryState(const std::wstring& name, uint32_t& state) override;
    uint32_t Create(const std::wstring& name, const std::wstring& displayName,
                    const std::wstring& programPath) override;
    uint32_t Start(const std::wstring& name) override;
    uint32_t Stop(const std::wstring& name) override;
    uint32_t Delete(const std::wstring& name) override;

    // The Windows error code of a failed call from what "net" printed.
    static uint32_t ErrorFromOutput(const std::wstring& output);
    // The state in "<name> service is <state>." of the status answer; false
    // without one.
    static bool ParseState(const std::wstring& output, uint32_t& state);

private:
    // Runs "net rpc service <arguments> -I <address> <credentials>"; 0 or the
    // error, the program's output in output.
    uint32_t Run(const std::vector<std::wstring>& arguments, std::wstring& output);

    std::wstring m_program;
    int m_timeoutMs;
    bool m_open = false;
    std::wstring m_address;
    std::wstring m_login;
    std::wstring m_password;
};
