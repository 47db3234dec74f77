#include "Namespaces.h"

#include "enterpriseH.h"

// The input patterns let a peer use the SOAP 1.2 envelope and encoding namespaces and the
// XML Schema namespaces of any year.
#define NS_SOAP_ENV \
    { "SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", NULL }
#define NS_SOAP_ENC \
    { "SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", NULL }
#define NS_XSI \
    { "xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL }
#define NS_XSD \
    { "xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL }
#define NS_AGENT \
    { "Agent", "urn:EnterpriseAgent", NULL, NULL }
#define NS_EVHOST \
    { "Evhost", "urn:EnterpriseEvhost", NULL, NULL }
#define NS_GUX \
    { "GUX", "urn:EnterpriseGUX", NULL, NULL }
#define NS_UPMGR \
    { "UpMgr", "urn:EnterpriseUpMgr", NULL, NULL }
#define NS_SERVER \
    { "Server", "urn:EnterpriseServer", NULL, NULL }
#define NS_GET_EVHOST \
    { "Get-Evhost", GET_EVHOST_NAMESPACE, NULL, NULL }
#define NS_END \
    { NULL, NULL, NULL, NULL }

// The runtime's default table, referenced by the SOAP library itself.
SOAP_NMAC struct Namespace namespaces[] = {NS_SOAP_ENV, NS_SOAP_ENC, NS_XSI,    NS_XSD,        NS_AGENT, NS_EVHOST,
                                           NS_GUX,      NS_UPMGR,    NS_SERVER, NS_GET_EVHOST, NS_END};

const struct Namespace *const server_namespaces = namespaces;

const struct Namespace agent_namespaces[] = {NS_SOAP_ENV, NS_SOAP_ENC, NS_XSI,   NS_XSD, NS_EVHOST,
                                             NS_UPMGR,    NS_SERVER,   NS_AGENT, NS_END};

const struct Namespace evhost_namespaces[] = {NS_SOAP_ENV, NS_SOAP_ENC, NS_XSI, NS_XSD, NS_EVHOST, NS_END};
