#include "EnterpriseProxy.h"

#include "soapruntime/SoapContext.h"

namespace {
const char kPlaceholderEndpoint[] = "http://localhost:80";
}

EnterpriseProxy::EnterpriseProxy(const struct Namespace *table)
    : soap(KvSoapNewContext(SoapContextRole::Client)), endpoint(kPlaceholderEndpoint) {
    if (soap) soap_set_namespaces(soap, table);
}

EnterpriseProxy::~EnterpriseProxy() {
    if (!soap) return;
    if (soap->header == &m_header) soap->header = nullptr;
    KvSoapFreeContext(soap);
}

void EnterpriseProxy::SetUserData(const char *text) {
    m_hasUserData = text != nullptr;
    m_userData = text ? text : "";
    if (!m_hasUserData && soap && soap->header == &m_header) soap->header = nullptr;
}

void EnterpriseProxy::PrepareCall() {
    if (!m_hasUserData) return;
    m_header.userData = m_userData.data();
    soap->header = &m_header;
}
