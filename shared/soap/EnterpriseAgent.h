#pragma once

#include "EnterpriseProxy.h"

// The server's client of an agent's service (prefix Agent), one method per operation in
// the order of the service.
class EnterpriseAgent : public EnterpriseProxy {
public:
    explicit EnterpriseAgent(const struct Namespace *table = server_namespaces);

    virtual int getInterfaceVersion(xsd__uint &version);
    virtual int ping(struct empty *out);
    virtual int alive(xsd__uint &id);
    virtual int getOSVersionInfo(OSVersionInfoResponse &result);
    virtual int listsInstalledProducts(BasicProductArrayResponse &result);
    virtual int getProductVersions(VersionInfoArrayResponse &result);
    virtual int getProductVersionInfo(xsd__uint *productid, VersionInfoArrayResponse &result);
    virtual int getProductStatus(std::vector<ProductStatus> &v);
    virtual int getModuleStatus(xsd__uint *productid, std::vector<ModuleStatus> &v);
    virtual int getAllLogFilesList(LogFileArrayResponse &result);
    virtual int commandProduct(xsd__uint *productid, Command *c, struct empty *out);
    virtual int getProductConfig(xsd__uint *productid, ConfigurationResponse &result);
    virtual int setProductConfig(xsd__uint *productid, Configuration *c, struct empty *out);
    virtual int updateProduct(xsd__uint *productid, char *update_uri, struct empty *out);
    virtual int installProduct(xsd__uint *productid, Configuration *installconfig, Configuration *productconfig,
                               struct empty *out);
    virtual int uninstallProduct(xsd__uint *productid, Configuration *installconfig, struct empty *out);
    virtual int getFile(xsd__uint *productid, char *filename, struct Agent__getFileResponse &result);
    virtual int installFile(xsd__uint *productid, struct xsd__base64Binary *file, struct empty *out);
    virtual int executeFile(xsd__uint *productid, char *subdirectory, char *fileName, char *commandLine,
                            struct empty *out);
    virtual int setupDimeWrite(xsd__uint *productid, char *filename, char *subdirectory, struct empty *out);
    virtual int setTasks(TaskArray *newTasks, struct empty *out);
    virtual int doServerSync(struct empty *out);
    virtual int registerPlugin(const std::string &label, const std::string &file, struct empty *out);
    virtual int unregisterPlugin(const std::string &label, struct empty *out);
    virtual int loadPlugin(const std::string &label, const std::string &file, struct empty *out);
    virtual int unloadPlugin(const std::string &label, struct empty *out);
    virtual int installPlugin(const std::string &label, const std::string &file, struct empty *out);
    virtual int uninstallPlugin(const std::string &label, struct empty *out);
    virtual int notifyGroupChange(const std::string &name, struct empty *out);
};
