#include "WireTestSupport.h"

WireTestContext::WireTestContext(const struct Namespace *table) : m_soap(soap_new1(SOAP_C_UTFSTRING)) {
    soap_set_namespaces(m_soap, table);
    // One element per byte of a byte block: well above the runtime's default of 100,000.
    m_soap->maxoccurs = 16 * 1024 * 1024;
}

WireTestContext::~WireTestContext() {
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
}

std::string WireTestContext::write(const std::function<void(struct soap *)> &serialize,
                                   const std::function<int(struct soap *)> &put) {
    m_out.str("");
    m_soap->os = &m_out;
    soap_begin(m_soap);
    m_soap->encodingStyle = "";  // SOAP encoding
    soap_serializeheader(m_soap);
    serialize(m_soap);
    if (soap_begin_send(m_soap) || soap_envelope_begin_out(m_soap) || soap_putheader(m_soap) ||
        soap_body_begin_out(m_soap) || put(m_soap) || soap_body_end_out(m_soap) || soap_envelope_end_out(m_soap) ||
        soap_end_send(m_soap))
        return "error " + std::to_string(m_soap->error);
    m_soap->os = nullptr;
    return m_out.str();
}

int WireTestContext::read(const std::string &message, const std::function<void *(struct soap *)> &get) {
    m_in.clear();
    m_in.str(message);
    m_soap->is = &m_in;
    soap_begin(m_soap);
    if (soap_begin_recv(m_soap) || soap_envelope_begin_in(m_soap) || soap_recv_header(m_soap) ||
        soap_body_begin_in(m_soap))
        return m_soap->error ? m_soap->error : -1;
    if (!get(m_soap)) return m_soap->error ? m_soap->error : -1;
    if (soap_body_end_in(m_soap) || soap_envelope_end_in(m_soap) || soap_end_recv(m_soap))
        return m_soap->error ? m_soap->error : -1;
    m_soap->is = nullptr;
    return SOAP_OK;
}

std::string wireEnvelope(const std::string &body, const std::string &header) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:Agent=\"urn:EnterpriseAgent\" xmlns:GUX=\"urn:EnterpriseGUX\">" +
           header + "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" + body +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string wireBody(const std::string &message) {
    const std::string::size_type open = message.find("<SOAP-ENV:Body");
    if (open == std::string::npos) return "(no body) " + message;
    const std::string::size_type start = message.find('>', open);
    const std::string::size_type end = message.find("</SOAP-ENV:Body>", start);
    if (start == std::string::npos || end == std::string::npos) return "(no body) " + message;
    return message.substr(start + 1, end - start - 1);
}

std::string wireEnvelopeStartTag(const std::string &message) {
    const std::string::size_type open = message.find("<SOAP-ENV:Envelope");
    if (open == std::string::npos) return "";
    return message.substr(open, message.find('>', open) - open + 1);
}
