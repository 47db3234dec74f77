#pragma once

// A context that writes into and reads from strings, with the server's namespace table: the
// two ends of an exchange without a socket.

#include "Namespaces.h"
#include "enterpriseH.h"

#include <sstream>
#include <string>

class WireStringContext {
public:
    WireStringContext() : m_soap(soap_new1(SOAP_C_UTFSTRING)) {
        soap_set_namespaces(m_soap, server_namespaces);
        m_soap->os = &m_out;
    }
    // Takes over a context made elsewhere (a soap_copy of a listener).
    explicit WireStringContext(struct soap *copy) : m_soap(copy) { m_soap->os = &m_out; }
    ~WireStringContext() {
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    WireStringContext(const WireStringContext &) = delete;
    WireStringContext &operator=(const WireStringContext &) = delete;

    struct soap *soap() const {
        return m_soap;
    }
    void Input(const std::string &text) {
        m_in.str(text);
        m_in.clear();
        m_soap->is = &m_in;
    }
    // What was written since the last call.
    std::string Output() {
        std::string text = m_out.str();
        m_out.str("");
        return text;
    }

private:
    struct soap *m_soap;
    std::ostringstream m_out;
    std::istringstream m_in;
};
