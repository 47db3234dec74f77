#pragma once
// Whether a service of this computer runs, asked by its Windows name.

#include <cstdint>
#include <string>

class IServiceStatus {
public:
    virtual ~IServiceStatus() = default;
    // True when the service runs. error is set to a Windows error code when the
    // state cannot be asked (1060 no such service), else 0.
    virtual bool IsRunning(const std::wstring& serviceName, uint32_t& error) = 0;
};
