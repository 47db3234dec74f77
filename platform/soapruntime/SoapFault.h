#pragma once
// SOAP faults of the system: a fault carries its text as fault string and its
// numeric code in the detail element as <errorcode>N</errorcode>.

#include <stdsoap2.h>

#include <cstdint>
#include <string>

// Sets the fault that answers the current request on a server context: text
// (UTF-8) as fault string, code in the detail. Returns SOAP_FAULT (12), which
// is also left in soap->error; send it with soap_send_fault or return it from
// a service function.
int BuildSoapFault(struct soap* soap, const char* text, int32_t code);
inline int BuildSoapFault(struct soap* soap, const std::string& text, int32_t code) {
    return BuildSoapFault(soap, text.c_str(), code);
}

// The code of a received fault built as above; false when the context holds
// no fault or the fault carries no such code.
bool GetSoapFaultCode(struct soap* soap, int32_t& code);

// A readable text of the context's failure after a failed call (a fault of the
// peer, an HTTP, SSL or connection failure, a malformed answer) into text,
// which is cleared first. Nothing about the failure is left out that the
// context knows: fault string, code, SOAP error number and detail.
void FormatSoapFault(struct soap* soap, std::string& text);
void FormatSoapFault(struct soap* soap, std::wstring& text);

// Raises the context's failure as an Exception: a fault with a code keeps its
// text and code; any other failure gets the text of FormatSoapFault and the
// runtime's error number as code.
[[noreturn]] void throwSoapException(struct soap* soap);
