#pragma once

#include "EnterpriseProxy.h"

// The server's client of the update mirror's service (prefix GUX), one method per operation
// in the order of the service.
class EnterpriseGUX : public EnterpriseProxy {
public:
    explicit EnterpriseGUX(const struct Namespace *table = server_namespaces);

    virtual int initialize(xsd__unsignedLong &sessionID);
    virtual int initialize2(const std::string &strPassword, xsd__unsignedLong &sessionID);
    virtual int unInitialize(struct empty *out);
    virtual int getVersionInfo(VersionInfoArrayResponse &result);
    virtual int setConfig(Configuration *c, xsd__boolean &set);
    virtual int getConfig(ConfigurationResponse &result);
    virtual int addProductByName(const std::string &productName, struct empty *out);
    virtual int addProduct(xsd__uint productID, struct empty *out);
    virtual int removeProductByName(const std::string &productName, struct empty *out);
    virtual int removeProduct(xsd__uint productID, struct empty *out);
    virtual int mergeProductList(const std::vector<xsd__uint> &packageIDs, struct empty *out);
    virtual int getUpdateSchedule(Task &result);
    virtual int setUpdateSchedule(Task *schedule, struct empty *out);
    virtual int getAutoCommitPending(xsd__boolean &pending);
    virtual int getCommitPending(xsd__boolean &pending);
    virtual int cancelPendingAutoCommit(struct empty *out);
    virtual int getProducts(std::vector<GUX__Product> &products);
    virtual int getAllProducts(std::vector<GUX__Product> &products);
    virtual int getMirroredProducts(EMirroredProductsType type, std::vector<GUX__MirroredProduct> &ret);
    virtual int getSelMirroredProducts(EMirroredProductsType type, std::vector<GUX__MirroredProduct> &ret);
    virtual int getMirroredProductInfo(EMirroredProductsType type, const std::string &productName,
                                       GUX__MirroredProductInfo &result);
    virtual int updateMirror(struct empty *out);
    virtual int updateMirrorAsync(struct empty *out);
    virtual int updateMirrorProduct(const std::string &productName, struct empty *out);
    virtual int updateMirrorProductAsync(const std::string &productName, struct empty *out);
    virtual int getAsyncData(std::vector<GUX__AsyncData> &ret);
    virtual int cancelUpdate(struct empty *out);
    virtual int commitTestFiles(struct empty *out);
    virtual int GetEnableScheduler(xsd__boolean &enabled);
    virtual int SetEnableScheduler(xsd__boolean enabled, struct empty *out);
    virtual int UpdateProduct(struct empty *out);
    virtual int RestartGUX(struct empty *out);
    virtual int GetFile(char *filename, struct GUX__GetFileResponse &result);
    virtual int GetLogFileList(LogFileArray &result);
    virtual int getSubdirectories(const std::string &name, StringArray &result);
    virtual int createDirectory(const std::string &name, struct empty *out);
    virtual int sendTestEmail(const std::string &server, const std::string &sender, const std::string &recipients,
                              const std::string &user, const std::string &pass, struct empty *out);
    virtual int getIPAddresses(StringArray &result);
    virtual int validateConfig(Configuration *c, struct empty *out);
    virtual int changePassword(const std::string &oldPassword, const std::string &newPassword, struct empty *out);
    virtual int isUpdateRunning(xsd__boolean &updateRunning);
};
