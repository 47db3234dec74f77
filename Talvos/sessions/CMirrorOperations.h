#pragma once
// The console operations on the update-mirror settings: the default mirror,
// the known mirrors and their state, and the mirror settings pages of the
// console. Changing a setting needs the right "All"; stored passwords never
// travel to a console.

#include "WireHandlers.h"

class BasicConfig;

class CMirrorOperations : public virtual WireHandlers {
public:
    ~CMirrorOperations() override = default;

    int SetVekDefaultGux(struct soap* soap, char* defaultGux, struct empty* out) override;
    int GetVekDefaultGux(struct soap* soap, char*& defaultGux) override;
    int GetVekFrontendUpdateUrl(struct soap* soap, char*& frontendUpdateUrl) override;
    int SynchronizeGuxPackages(struct soap* soap, char* serverName, struct empty* out) override;
    int GetGuxIsRunning(struct soap* soap, char* guxName, bool& isRunning) override;
    int GetGuxIsUsed(struct soap* soap, char* guxName, bool& isUsed) override;
    int GuxGuiSetConfig(struct soap* soap, Configuration* guiConfig, struct empty* out) override;
    int GuxGuiGetConfig(struct soap* soap, Configuration& result) override;
    int CheckDefaultGuxHasUpdateFilesForProduct(struct soap* soap, unsigned int ulProductID,
                                                struct empty* out) override;
    int GetGuxs(struct soap* soap, std::vector<std::string>*& servers) override;

    // Whether a key of the mirror settings holds a password (its name
    // contains "password" or "passwd", in any case).
    static bool IsPasswordKey(const std::wstring& key);
    // Removes every password key, so that the settings can go to a console.
    static void RemovePasswords(BasicConfig& settings);
    // Settings that come back from a console carry no passwords: every
    // password of the stored settings whose key the incoming settings lack
    // or leave empty is kept.
    static void KeepStoredPasswords(const BasicConfig& stored, BasicConfig& incoming);
};
