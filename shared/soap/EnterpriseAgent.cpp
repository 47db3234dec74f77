#include "EnterpriseAgent.h"

EnterpriseAgent::EnterpriseAgent(const struct Namespace *table) : EnterpriseProxy(table) {}

int EnterpriseAgent::getInterfaceVersion(xsd__uint &version) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getInterfaceVersion(soap, endpoint, kSoapAction, version);
}

int EnterpriseAgent::ping(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__ping(soap, endpoint, kSoapAction, out);
}

int EnterpriseAgent::alive(xsd__uint &id) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__alive(soap, endpoint, kSoapAction, id);
}

int EnterpriseAgent::getOSVersionInfo(OSVersionInfoResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getOSVersionInfo(soap, endpoint, kSoapAction, result);
}

int EnterpriseAgent::listsInstalledProducts(BasicProductArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__listsInstalledProducts(soap, endpoint, kSoapAction, result);
}

int EnterpriseAgent::getProductVersions(VersionInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getProductVersions(soap, endpoint, kSoapAction, result);
}

int EnterpriseAgent::getProductVersionInfo(xsd__uint *productid, VersionInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getProductVersionInfo(soap, endpoint, kSoapAction, productid, result);
}

int EnterpriseAgent::getProductStatus(std::vector<ProductStatus> &v) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getProductStatus(soap, endpoint, kSoapAction, v);
}

int EnterpriseAgent::getModuleStatus(xsd__uint *productid, std::vector<ModuleStatus> &v) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getModuleStatus(soap, endpoint, kSoapAction, productid, v);
}

int EnterpriseAgent::getAllLogFilesList(LogFileArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getAllLogFilesList(soap, endpoint, kSoapAction, result);
}

int EnterpriseAgent::commandProduct(xsd__uint *productid, Command *c, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__commandProduct(soap, endpoint, kSoapAction, productid, c, out);
}

int EnterpriseAgent::getProductConfig(xsd__uint *productid, ConfigurationResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getProductConfig(soap, endpoint, kSoapAction, productid, result);
}

int EnterpriseAgent::setProductConfig(xsd__uint *productid, Configuration *c, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__setProductConfig(soap, endpoint, kSoapAction, productid, c, out);
}

int EnterpriseAgent::updateProduct(xsd__uint *productid, char *update_uri, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__updateProduct(soap, endpoint, kSoapAction, productid, update_uri, out);
}

int EnterpriseAgent::installProduct(xsd__uint *productid, Configuration *installconfig, Configuration *productconfig,
                                    struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__installProduct(soap, endpoint, kSoapAction, productid, installconfig, productconfig, out);
}

int EnterpriseAgent::uninstallProduct(xsd__uint *productid, Configuration *installconfig, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__uninstallProduct(soap, endpoint, kSoapAction, productid, installconfig, out);
}

int EnterpriseAgent::getFile(xsd__uint *productid, char *filename, struct Agent__getFileResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__getFile(soap, endpoint, kSoapAction, productid, filename, result);
}

int EnterpriseAgent::installFile(xsd__uint *productid, struct xsd__base64Binary *file, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__installFile(soap, endpoint, kSoapAction, productid, file, out);
}

int EnterpriseAgent::executeFile(xsd__uint *productid, char *subdirectory, char *fileName, char *commandLine,
                                 struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__executeFile(soap, endpoint, kSoapAction, productid, subdirectory, fileName, commandLine,
                                        out);
}

int EnterpriseAgent::setupDimeWrite(xsd__uint *productid, char *filename, char *subdirectory, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__setupDimeWrite(soap, endpoint, kSoapAction, productid, filename, subdirectory, out);
}

int EnterpriseAgent::setTasks(TaskArray *newTasks, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__setTasks(soap, endpoint, kSoapAction, newTasks, out);
}

int EnterpriseAgent::doServerSync(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__doServerSync(soap, endpoint, kSoapAction, out);
}

int EnterpriseAgent::registerPlugin(const std::string &label, const std::string &file, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__registerPlugin(soap, endpoint, kSoapAction, label, file, out);
}

int EnterpriseAgent::unregisterPlugin(const std::string &label, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__unregisterPlugin(soap, endpoint, kSoapAction, label, out);
}

int EnterpriseAgent::loadPlugin(const std::string &label, const std::string &file, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__loadPlugin(soap, endpoint, kSoapAction, label, file, out);
}

int EnterpriseAgent::unloadPlugin(const std::string &label, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__unloadPlugin(soap, endpoint, kSoapAction, label, out);
}

int EnterpriseAgent::installPlugin(const std::string &label, const std::string &file, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__installPlugin(soap, endpoint, kSoapAction, label, file, out);
}

int EnterpriseAgent::uninstallPlugin(const std::string &label, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__uninstallPlugin(soap, endpoint, kSoapAction, label, out);
}

int EnterpriseAgent::notifyGroupChange(const std::string &name, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Agent__notifyGroupChange(soap, endpoint, kSoapAction, name, out);
}
