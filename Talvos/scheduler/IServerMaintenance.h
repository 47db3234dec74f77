#pragma once
// The server-level work that the server's own tasks run on schedule: the
// update check, package updates and the computer import. The session
// manager hands its implementation to the task table; without one the tasks
// end in failure with a "not available yet" error.

#include "sessions/ServerTaskRecords.h"

#include <cstdint>
#include <string>

class IServerMaintenance {
public:
    virtual ~IServerMaintenance() = default;
    // True when a server update is available.
    virtual bool CheckForServerUpdate() = 0;
    // Updates every package from the default update mirror; true when the
    // run was made (failures of single packages are notified).
    virtual bool UpdateAllPackages() = 0;
    // True when the package's files changed (and were taken over).
    virtual bool UpdateSoftwarePackage(uint32_t softwareId) = 0;
    // Has the repository take over the package's updated files.
    virtual void TakeOverPackage(uint32_t softwareId) = 0;
    // Imports computers into the tree; the numbers of entries added and
    // removed.
    virtual void ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) = 0;
    // An update notification with the text to every console.
    virtual void PostUpdateNotification(const std::wstring& text) = 0;
};
