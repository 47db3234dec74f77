#pragma once
// What the node tree asks the software repository.

#include <cstdint>
#include <vector>

class ISoftwareRepositoryQueries {
public:
    virtual ~ISoftwareRepositoryQueries() = default;
    // True for version 0, false for an unknown software id, otherwise the
    // package's own test.
    virtual bool IsOsSupported(uint32_t softwareId, uint32_t osVersion) = 0;
    virtual bool HasSoftware(uint32_t softwareId) = 0;
    // Whether the package comes with an installer (false for an unknown id).
    virtual bool GetWithInstaller(uint32_t softwareId) = 0;
    // Appends the ids of the software that can be installed or changed on a
    // computer of the operating-system version.
    virtual void GetModifiableSoftware(uint32_t osVersion, std::vector<uint32_t>& ids) = 0;
};

// Null until the repository is loaded.
void SetSoftwareRepositoryQueries(ISoftwareRepositoryQueries* repository);
ISoftwareRepositoryQueries* GetSoftwareRepositoryQueries();
