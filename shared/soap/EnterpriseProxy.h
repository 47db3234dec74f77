#pragma once

#include "Namespaces.h"
#include "enterpriseH.h"

#include <string>

// The common part of the client proxies of the services (EnterpriseServer, EnterpriseAgent,
// EnterpriseEvhost, EnterpriseGUX): the SOAP context (owned) and the endpoint (not owned),
// then, in the proxies, one virtual method per operation that calls the generated client
// stub with the context, the endpoint and no SOAP action (an empty SOAPAction header), and
// returns the runtime's code.
// A proxy without a context answers SOAP_EOM (20) and sends nothing.
//
// The owner sets the endpoint, time-outs and SSL of the context; every call closes its
// connection. What a reply brought lives in the context until the owner cleans it
// (soap_destroy/soap_end) or destroys the proxy.
class EnterpriseProxy {
public:
    struct soap *soap;     // the proxy's context, owned; null after a failed allocation
    const char *endpoint;  // where the calls go; not owned

    virtual ~EnterpriseProxy();
    EnterpriseProxy(const EnterpriseProxy &) = delete;
    EnterpriseProxy &operator=(const EnterpriseProxy &) = delete;

    // The text that every later request carries as the SOAP header's "userData" (the
    // agent's GUID, the update mirror's session key). Null stops the proxy sending a header
    // of its own; a header that the owner put on the context is then left alone.
    void SetUserData(const char *text);
    const char *UserData() const { return m_hasUserData ? m_userData.c_str() : nullptr; }

protected:
    // The SOAP action of every call: none, which goes out as the header SOAPAction: "".
    static constexpr const char *kSoapAction = "";

    // A new context with UTF-8 strings, the given namespace table and the placeholder
    // endpoint of plain HTTP to the local host on port 80.
    explicit EnterpriseProxy(const struct Namespace *table);

    // Called before every request: points the context's header at the proxy's userData
    // when one is set (a reply's header may have replaced it on the previous call).
    void PrepareCall();

private:
    bool m_hasUserData = false;
    std::string m_userData;
    struct SOAP_ENV__Header m_header;
};
