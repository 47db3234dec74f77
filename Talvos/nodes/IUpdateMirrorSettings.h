#pragma once
// What the node tree asks the update-mirror integration: the mirrors set up
// for automatic update and whether one of them runs in test mode.

#include <string>
#include <vector>

class IUpdateMirrorSettings {
public:
    virtual ~IUpdateMirrorSettings() = default;
    // The names of the mirrors configured for automatic update.
    virtual void GetAutomaticUpdateMode(std::vector<std::wstring>& serverNames) = 0;
    virtual bool IsTestMode(const std::wstring& serverName) = 0;
};

// Null while the server has no mirror interface.
void SetUpdateMirrorSettings(IUpdateMirrorSettings* settings);
IUpdateMirrorSettings* GetUpdateMirrorSettings();
