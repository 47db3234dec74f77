// The wire schema of every service of the system, as one soapcpp2 interface header.
// The build runs soapcpp2 over it (shared/CMakeLists.txt); C++ code includes the
// generated "enterpriseH.h". Each program binds its own namespace table (Namespaces.h).
//
// All services are SOAP 1.1, RPC style, SOAP encoding. Console operations carry no
// prefix; the others are qualified by their group's prefix.

//gsoap Server     service name:      EnterpriseServer
//gsoap Server     service style:     rpc
//gsoap Server     service encoding:  encoded
//gsoap Server     service namespace: urn:EnterpriseServer
//gsoap Server     schema  namespace: urn:EnterpriseServer

//gsoap Agent      service style:     rpc
//gsoap Agent      service encoding:  encoded
//gsoap Agent      service namespace: urn:EnterpriseAgent
//gsoap Agent      schema  namespace: urn:EnterpriseAgent

//gsoap Evhost     service style:     rpc
//gsoap Evhost     service encoding:  encoded
//gsoap Evhost     service namespace: urn:EnterpriseEvhost
//gsoap Evhost     schema  namespace: urn:EnterpriseEvhost

//gsoap GUX        service style:     rpc
//gsoap GUX        service encoding:  encoded
//gsoap GUX        service namespace: urn:EnterpriseGUX
//gsoap GUX        schema  namespace: urn:EnterpriseGUX

//gsoap UpMgr      service style:     rpc
//gsoap UpMgr      service encoding:  encoded
//gsoap UpMgr      service namespace: urn:EnterpriseUpMgr
//gsoap UpMgr      schema  namespace: urn:EnterpriseUpMgr

//gsoap Get_Evhost service style:     rpc
//gsoap Get_Evhost service encoding:  encoded
//gsoap Get_Evhost service namespace: http://tempuri.org/Get-Evhost.xsd
//gsoap Get_Evhost schema  namespace: http://tempuri.org/Get-Evhost.xsd

#import "types.h"
#import "console.h"
#import "server.h"
#import "agent.h"
#import "evhost.h"
#import "gux.h"

// The SOAP header: one optional text. Agents get their GUID in it, the update-mirror
// operations the caller's session key.
struct SOAP_ENV__Header
{
    char *userData;
};
