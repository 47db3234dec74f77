#pragma once
// The update mirror's own operations ("GUX:"), served for the consoles'
// mirror pages: each request names its mirror session by the session text in
// its header's userData; the server finds that session's connection and makes
// the same call on the mirror, whose answer becomes the console's answer.
//
// The console session is the one the request's connection is bound to: the
// session text must name that very session, and its account needs the right
// "CONFIGURE_GUX" (or "All"); nothing reaches a mirror otherwise.

#include "WireHandlers.h"

class GuxFrontendProxy : public virtual WireHandlers {
public:
    ~GuxFrontendProxy() override = default;

    int GUX__initialize(struct soap* soap, unsigned int& sessionID) override;
    int GUX__initialize2(struct soap* soap, std::string strPassword, unsigned int& sessionID) override;
    int GUX__unInitialize(struct soap* soap, struct empty* out) override;
    int GUX__getVersionInfo(struct soap* soap, VersionInfoArrayResponse& result) override;
    int GUX__setConfig(struct soap* soap, Configuration* c, bool& set) override;
    int GUX__getConfig(struct soap* soap, ConfigurationResponse& result) override;
    int GUX__addProductByName(struct soap* soap, std::string productName, struct empty* out) override;
    int GUX__addProduct(struct soap* soap, unsigned int productID, struct empty* out) override;
    int GUX__removeProductByName(struct soap* soap, std::string productName, struct empty* out) override;
    int GUX__removeProduct(struct soap* soap, unsigned int productID, struct empty* out) override;
    int GUX__mergeProductList(struct soap* soap, std::vector<unsigned int> packageIDs, struct empty* out) override;
    int GUX__getUpdateSchedule(struct soap* soap, Task& result) override;
    int GUX__setUpdateSchedule(struct soap* soap, Task* schedule, struct empty* out) override;
    int GUX__getAutoCommitPending(struct soap* soap, bool& pending) override;
    int GUX__getCommitPending(struct soap* soap, bool& pending) override;
    int GUX__cancelPendingAutoCommit(struct soap* soap, struct empty* out) override;
    int GUX__getProducts(struct soap* soap, std::vector<GUX__Product>& products) override;
    int GUX__getAllProducts(struct soap* soap, std::vector<GUX__Product>& products) override;
    int GUX__getMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) override;
    int GUX__getSelMirroredProducts(struct soap* soap, int type, std::vector<GUX__MirroredProduct>& ret) override;
    int GUX__getMirroredProductInfo(struct soap* soap, int type, std::string productName,
                                    GUX__MirroredProductInfo& result) override;
    int GUX__updateMirror(struct soap* soap, struct empty* out) override;
    int GUX__updateMirrorAsync(struct soap* soap, struct empty* out) override;
    int GUX__updateMirrorProduct(struct soap* soap, std::string productName, struct empty* out) override;
    int GUX__updateMirrorProductAsync(struct soap* soap, std::string productName, struct empty* out) override;
    int GUX__getAsyncData(struct soap* soap, std::vector<GUX__AsyncData>& ret) override;
    int GUX__cancelUpdate(struct soap* soap, struct empty* out) override;
    int GUX__commitTestFiles(struct soap* soap, struct empty* out) override;
    int GUX__GetEnableScheduler(struct soap* soap, bool& enabled) override;
    int GUX__SetEnableScheduler(struct soap* soap, bool enabled, struct empty* out) override;
    int GUX__UpdateProduct(struct soap* soap, struct empty* out) override;
    int GUX__RestartGUX(struct soap* soap, struct empty* out) override;
    int GUX__GetFile(struct soap* soap, char* filename, struct GUX__GetFileResponse& result) override;
    int GUX__GetLogFileList(struct soap* soap, LogFileArray& result) override;
    int GUX__getSubdirectories(struct soap* soap, std::string name, StringArray& result) override;
    int GUX__createDirectory(struct soap* soap, std::string name, struct empty* out) override;
    int GUX__sendTestEmail(struct soap* soap, std::string server, std::string sender, std::string recipients,
                           std::string user, std::string pass, struct empty* out) override;
    int GUX__getIPAddresses(struct soap* soap, StringArray& result) override;
    int GUX__validateConfig(struct soap* soap, Configuration* c, struct empty* out) override;
    int GUX__changePassword(struct soap* soap, std::string oldPassword, std::string newPassword,
                            struct empty* out) override;
    int GUX__isUpdateRunning(struct soap* soap, bool& updateRunning) override;
};
