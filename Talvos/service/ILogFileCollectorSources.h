#pragma once
// What the log-file collection needs of the session, the node tree and the
// software repository: the session's data and the node manager implement it.

#include <cstdint>
#include <string>
#include <vector>

class CKvLogger;

class ILogFileCollectorSources {
public:
    // A computer node as the collection uses it.
    struct Computer {
        std::wstring logFileName;  // the node's own log file
        std::wstring netName;      // its network name
        std::wstring uuid;         // its GUID text (empty when it has none)
        CKvLogger* log = nullptr;  // its own log object (may be null)
        int32_t agentPort = 0;     // the port its agent registered with (0: not known)
    };
    // A package of the software repository.
    struct Package {
        uint32_t id = 0;
        std::wstring name;
        bool isStatic = false;
    };

    virtual ~ILogFileCollectorSources() = default;

    // The file of the session's log object.
    virtual std::wstring GetSessionLogFileName() = 0;
    // The computer node of the id; false when the node is missing or is no
    // computer.
    virtual bool FindComputer(uint32_t nodeId, Computer& out) = 0;
    // Whether the agent of the node (for a group, of every computer below
    // it) is marked available.
    virtual bool AllAgentsAvailable(uint32_t nodeId) = 0;
    // The repository's packages in the repository's order.
    virtual std::vector<Package> ListSoftwarePackages() = 0;
};
