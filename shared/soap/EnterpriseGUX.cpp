#include "EnterpriseGUX.h"

EnterpriseGUX::EnterpriseGUX(const struct Namespace *table) : EnterpriseProxy(table) {}

int EnterpriseGUX::initialize(xsd__unsignedLong &sessionID) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__initialize(soap, endpoint, kSoapAction, sessionID);
}

int EnterpriseGUX::initialize2(const std::string &strPassword, xsd__unsignedLong &sessionID) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__initialize2(soap, endpoint, kSoapAction, strPassword, sessionID);
}

int EnterpriseGUX::unInitialize(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__unInitialize(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::getVersionInfo(VersionInfoArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getVersionInfo(soap, endpoint, kSoapAction, result);
}

int EnterpriseGUX::setConfig(Configuration *c, xsd__boolean &set) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__setConfig(soap, endpoint, kSoapAction, c, set);
}

int EnterpriseGUX::getConfig(ConfigurationResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getConfig(soap, endpoint, kSoapAction, result);
}

int EnterpriseGUX::addProductByName(const std::string &productName, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__addProductByName(soap, endpoint, kSoapAction, productName, out);
}

int EnterpriseGUX::addProduct(xsd__uint productID, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__addProduct(soap, endpoint, kSoapAction, productID, out);
}

int EnterpriseGUX::removeProductByName(const std::string &productName, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__removeProductByName(soap, endpoint, kSoapAction, productName, out);
}

int EnterpriseGUX::removeProduct(xsd__uint productID, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__removeProduct(soap, endpoint, kSoapAction, productID, out);
}

int EnterpriseGUX::mergeProductList(const std::vector<xsd__uint> &packageIDs, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__mergeProductList(soap, endpoint, kSoapAction, packageIDs, out);
}

int EnterpriseGUX::getUpdateSchedule(Task &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getUpdateSchedule(soap, endpoint, kSoapAction, result);
}

int EnterpriseGUX::setUpdateSchedule(Task *schedule, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__setUpdateSchedule(soap, endpoint, kSoapAction, schedule, out);
}

int EnterpriseGUX::getAutoCommitPending(xsd__boolean &pending) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getAutoCommitPending(soap, endpoint, kSoapAction, pending);
}

int EnterpriseGUX::getCommitPending(xsd__boolean &pending) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getCommitPending(soap, endpoint, kSoapAction, pending);
}

int EnterpriseGUX::cancelPendingAutoCommit(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__cancelPendingAutoCommit(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::getProducts(std::vector<GUX__Product> &products) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getProducts(soap, endpoint, kSoapAction, products);
}

int EnterpriseGUX::getAllProducts(std::vector<GUX__Product> &products) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getAllProducts(soap, endpoint, kSoapAction, products);
}

int EnterpriseGUX::getMirroredProducts(EMirroredProductsType type, std::vector<GUX__MirroredProduct> &ret) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getMirroredProducts(soap, endpoint, kSoapAction, type, ret);
}

int EnterpriseGUX::getSelMirroredProducts(EMirroredProductsType type, std::vector<GUX__MirroredProduct> &ret) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getSelMirroredProducts(soap, endpoint, kSoapAction, type, ret);
}

int EnterpriseGUX::getMirroredProductInfo(EMirroredProductsType type, const std::string &productName,
                                          GUX__MirroredProductInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getMirroredProductInfo(soap, endpoint, kSoapAction, type, productName, result);
}

int EnterpriseGUX::updateMirror(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__updateMirror(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::updateMirrorAsync(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__updateMirrorAsync(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::updateMirrorProduct(const std::string &productName, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__updateMirrorProduct(soap, endpoint, kSoapAction, productName, out);
}

int EnterpriseGUX::updateMirrorProductAsync(const std::string &productName, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__updateMirrorProductAsync(soap, endpoint, kSoapAction, productName, out);
}

int EnterpriseGUX::getAsyncData(std::vector<GUX__AsyncData> &ret) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getAsyncData(soap, endpoint, kSoapAction, ret);
}

int EnterpriseGUX::cancelUpdate(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__cancelUpdate(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::commitTestFiles(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__commitTestFiles(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::GetEnableScheduler(xsd__boolean &enabled) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__GetEnableScheduler(soap, endpoint, kSoapAction, enabled);
}

int EnterpriseGUX::SetEnableScheduler(xsd__boolean enabled, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__SetEnableScheduler(soap, endpoint, kSoapAction, enabled, out);
}

int EnterpriseGUX::UpdateProduct(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__UpdateProduct(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::RestartGUX(struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__RestartGUX(soap, endpoint, kSoapAction, out);
}

int EnterpriseGUX::GetFile(char *filename, struct GUX__GetFileResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__GetFile(soap, endpoint, kSoapAction, filename, result);
}

int EnterpriseGUX::GetLogFileList(LogFileArray &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__GetLogFileList(soap, endpoint, kSoapAction, result);
}

int EnterpriseGUX::getSubdirectories(const std::string &name, StringArray &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getSubdirectories(soap, endpoint, kSoapAction, name, result);
}

int EnterpriseGUX::createDirectory(const std::string &name, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__createDirectory(soap, endpoint, kSoapAction, name, out);
}

int EnterpriseGUX::sendTestEmail(const std::string &server, const std::string &sender, const std::string &recipients,
                                 const std::string &user, const std::string &pass, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__sendTestEmail(soap, endpoint, kSoapAction, server, sender, recipients, user, pass, out);
}

int EnterpriseGUX::getIPAddresses(StringArray &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__getIPAddresses(soap, endpoint, kSoapAction, result);
}

int EnterpriseGUX::validateConfig(Configuration *c, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__validateConfig(soap, endpoint, kSoapAction, c, out);
}

int EnterpriseGUX::changePassword(const std::string &oldPassword, const std::string &newPassword, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__changePassword(soap, endpoint, kSoapAction, oldPassword, newPassword, out);
}

int EnterpriseGUX::isUpdateRunning(xsd__boolean &updateRunning) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_GUX__isUpdateRunning(soap, endpoint, kSoapAction, updateRunning);
}
