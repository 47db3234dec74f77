// Operations of the agent's service: prefix Agent ("urn:EnterpriseAgent"), in the order of the
// server's proxy of the service. The declaration rules are those told at the top of console.h.

struct Agent__getFileResponse
{
    struct xsd__base64Binary file;
};

int Agent__getInterfaceVersion(xsd__uint &version);
int Agent__ping(struct empty *out);
int Agent__alive(xsd__uint &id);
int Agent__getOSVersionInfo(OSVersionInfoResponse &result);
int Agent__listsInstalledProducts(BasicProductArrayResponse &result);
int Agent__getProductVersions(VersionInfoArrayResponse &result);
int Agent__getProductVersionInfo(xsd__uint *productid, VersionInfoArrayResponse &result);
int Agent__getProductStatus(std::vector<ProductStatus> &v);
int Agent__getModuleStatus(xsd__uint *productid, std::vector<ModuleStatus> &v);
int Agent__getAllLogFilesList(LogFileArrayResponse &result);
int Agent__commandProduct(xsd__uint *productid, Command *c, struct empty *out);
int Agent__getProductConfig(xsd__uint *productid, ConfigurationResponse &result);
int Agent__setProductConfig(xsd__uint *productid, Configuration *c, struct empty *out);
int Agent__updateProduct(xsd__uint *productid, char *update_uri, struct empty *out);
int Agent__installProduct(xsd__uint *productid, Configuration *installconfig,
                          Configuration *productconfig, struct empty *out);
int Agent__uninstallProduct(xsd__uint *productid, Configuration *installconfig,
                            struct empty *out);
int Agent__getFile(xsd__uint *productid, char *filename, struct Agent__getFileResponse &result);
int Agent__installFile(xsd__uint *productid, struct xsd__base64Binary *file, struct empty *out);
int Agent__executeFile(xsd__uint *productid, char *subdirectory, char *fileName,
                       char *commandLine, struct empty *out);
int Agent__setupDimeWrite(xsd__uint *productid, char *filename, char *subdirectory,
                          struct empty *out);
int Agent__setTasks(TaskArray *newTasks, struct empty *out);
int Agent__doServerSync(struct empty *out);
int Agent__registerPlugin(std::string label, std::string file, struct empty *out);
int Agent__unregisterPlugin(std::string label, struct empty *out);
int Agent__loadPlugin(std::string label, std::string file, struct empty *out);
int Agent__unloadPlugin(std::string label, struct empty *out);
int Agent__installPlugin(std::string label, std::string file, struct empty *out);
int Agent__uninstallPlugin(std::string label, struct empty *out);
int Agent__notifyGroupChange(std::string name, struct empty *out);
