#pragma once
// What the node tree and the updater ask the update-mirror integration: the
// mirrors set up for automatic update, whether one of them runs in test
// mode, and a mirror's HTTP port.

#include <cstdint>
#include <string>
#include <vector>

class IUpdateMirrorSettings {
public:
    virtual ~IUpdateMirrorSettings() = default;
    // The names of the mirrors configured for automatic update.
    virtual void GetAutomaticUpdateMode(std::vector<std::wstring>& serverNames) = 0;
    virtual bool IsTestMode(const std::wstring& serverName) = 0;
    // The HTTP port of the mirror; false when no mirror of that name is known.
    virtual bool GetHttpServerPort(const std::wstring& serverName, uint16_t& port) = 0;
};

// Null while the server has no mirror interface.
void SetUpdateMirrorSettings(IUpdateMirrorSettings* settings);
IUpdateMirrorSettings* GetUpdateMirrorSettings();
