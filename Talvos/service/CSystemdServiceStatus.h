#pragma once
// The state of a local service on this computer. A Windows service name is
// mapped to the daemon that does its work here ("Browser", the computer
// browser, is Samba's nmbd; any other name is taken as it is). Where systemd
// runs, its unit state answers; elsewhere the daemon counts as running when a
// process of that name runs in this process's network namespace.

#include "service/IServiceStatus.h"

#include <string>

class CSystemdServiceStatus : public IServiceStatus {
public:
    bool IsRunning(const std::wstring& serviceName, uint32_t& error) override;

    // The daemon of a Windows service name.
    static std::wstring MapServiceName(const std::wstring& serviceName);
    // Whether a process whose name (/proc/<pid>/comm) is name runs in this
    // process's network namespace.
    static bool IsProcessRunning(const std::wstring& name);
};
