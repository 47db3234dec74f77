// Operations of the update mirror's service: prefix GUX ("urn:EnterpriseGUX"), in the order of
// the server's proxy of the service. The declaration rules are those told at the top of
// console.h.

struct GUX__GetFileResponse
{
    struct xsd__base64Binary file;
};

int GUX__initialize(xsd__unsignedLong &sessionID);
int GUX__initialize2(std::string strPassword, xsd__unsignedLong &sessionID);
int GUX__unInitialize(struct empty *out);
int GUX__getVersionInfo(VersionInfoArrayResponse &result);
int GUX__setConfig(Configuration *c, xsd__boolean &set);
int GUX__getConfig(ConfigurationResponse &result);
int GUX__addProductByName(std::string productName, struct empty *out);
int GUX__addProduct(xsd__uint productID, struct empty *out);
int GUX__removeProductByName(std::string productName, struct empty *out);
int GUX__removeProduct(xsd__uint productID, struct empty *out);
int GUX__mergeProductList(std::vector<xsd__uint> packageIDs, struct empty *out);
int GUX__getUpdateSchedule(Task &result);
int GUX__setUpdateSchedule(Task *schedule, struct empty *out);
int GUX__getAutoCommitPending(xsd__boolean &pending);
int GUX__getCommitPending(xsd__boolean &pending);
int GUX__cancelPendingAutoCommit(struct empty *out);
int GUX__getProducts(std::vector<GUX__Product> &products);
int GUX__getAllProducts(std::vector<GUX__Product> &products);
int GUX__getMirroredProducts(EMirroredProductsType type, std::vector<GUX__MirroredProduct> &ret);
int GUX__getSelMirroredProducts(EMirroredProductsType type,
                                std::vector<GUX__MirroredProduct> &ret);
int GUX__getMirroredProductInfo(EMirroredProductsType type, std::string productName,
                                GUX__MirroredProductInfo &result);
int GUX__updateMirror(struct empty *out);
int GUX__updateMirrorAsync(struct empty *out);
int GUX__updateMirrorProduct(std::string productName, struct empty *out);
int GUX__updateMirrorProductAsync(std::string productName, struct empty *out);
int GUX__getAsyncData(std::vector<GUX__AsyncData> &ret);
int GUX__cancelUpdate(struct empty *out);
int GUX__commitTestFiles(struct empty *out);
int GUX__GetEnableScheduler(xsd__boolean &enabled);
int GUX__SetEnableScheduler(xsd__boolean enabled, struct empty *out);
int GUX__UpdateProduct(struct empty *out);
int GUX__RestartGUX(struct empty *out);
int GUX__GetFile(char *filename, struct GUX__GetFileResponse &result);
int GUX__GetLogFileList(LogFileArray &result);
int GUX__getSubdirectories(std::string name, StringArray &result);
int GUX__createDirectory(std::string name, struct empty *out);
int GUX__sendTestEmail(std::string server, std::string sender, std::string recipients,
                       std::string user, std::string pass, struct empty *out);
int GUX__getIPAddresses(StringArray &result);
int GUX__validateConfig(Configuration *c, struct empty *out);
int GUX__changePassword(std::string oldPassword, std::string newPassword, struct empty *out);
int GUX__isUpdateRunning(xsd__boolean &updateRunning);
