/*
 * Writes faults that carry a numeric code in their detail, and turns a context's failure back into
 * a code, a text or an Exception. ParseCode scans the detail as plain text for what BuildSoapFault
 * writes, and the reading functions all rely on it. throwSoapException prefers the fault's own
 * text and code and falls back on FormatSoapFault when either is absent.
 */
#include "soapruntime/SoapFault.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kCodeTag[] = "errorcode";

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// Finds <errorcode>N</errorcode> (any prefix, attributes allowed) in a detail
// text and reads N.
bool ParseCode(const char* detail, int32_t& code) {
    // A candidate that fails a check only moves the search to the next occurrence, and code is
    // left untouched unless true is returned.
    if (!detail) return false;
    const size_t tagLen = sizeof(kCodeTag) - 1;
    for (const char* p = std::strstr(detail, kCodeTag); p; p = std::strstr(p + 1, kCodeTag)) {
        // The name must be the whole local name of a start tag.
        if (p == detail || IsNameChar(p[tagLen])) continue;
        const char* q = p - 1;
        // Steps back over a prefix. In <ns:errorcode>42</ns:errorcode> the first match leads from
        // the colon over ns to the opening bracket; in the end tag the same walk stops at the
        // slash and is rejected.
        if (*q == ':') {
            while (q > detail && IsNameChar(q[-1])) --q;
            --q;
            if (q < detail) continue;
        }
        if (*q != '<') continue;
        const char* end = std::strchr(p + tagLen, '>');
        if (!end || end[-1] == '/') continue;
        const char* digits = end + 1;
        while (std::isspace(static_cast<unsigned char>(*digits))) ++digits;
        // strtoll sets errno on overflow but does not reset it, so an old ERANGE would otherwise
        // reject a good number.
        errno = 0;
        char* stop = nullptr;
        const long long value = std::strtoll(digits, &stop, 10);
        if (stop == digits || errno == ERANGE) continue;
        while (std::isspace(static_cast<unsigned char>(*stop))) ++stop;
        // The number must fill the element: 12abc is refused, not read as 12.
        if (*stop != '<') continue;
        if (value < INT32_MIN || value > INT32_MAX) continue;
        code = static_cast<int32_t>(value);
        return true;
    }
    return false;
}

std::string Trimmed(const char* text) {
    if (!text) return {};
    std::string s(text);
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Whether the detail holds nothing but the code element.
bool DetailIsOnlyCode(const std::string& detail) {
    if (detail.empty() || detail.front() != '<') return false;
    const size_t close = detail.find("</");
    if (close == std::string::npos) return false;
    const size_t end = detail.find('>', close);
    // The first end tag must close the text and be the second tag in it. So
    // <errorcode>5</errorcode> passes, while the same element inside <a> fails, because its next
    // bracket opens a nested element. Trailing blanks would fail too, hence the trimmed input.
    return end == detail.size() - 1 && detail.find('<', 1) == close;
}

}  // namespace

int BuildSoapFault(struct soap* soap, const char* text, int32_t code) {
    if (!soap) return SOAP_FAULT;
    if (!text || !*text) text = "The operation failed";
    // The longest result, with -2147483648, takes 34 characters and the terminating null.
    char detail[48];
    std::snprintf(detail, sizeof detail, "<%s>%d</%s>", kCodeTag, static_cast<int>(code), kCodeTag);
    // The runtime keeps the pointers until soap_end(): hand it copies in the
    // context's own memory.
    const char* faultText = soap_strdup(soap, text);
    const char* faultDetail = soap_strdup(soap, detail);
    soap_receiver_fault(soap, faultText, faultDetail);
    return soap->error = SOAP_FAULT;
}

bool GetSoapFaultCode(struct soap* soap, int32_t& code) {
    if (!soap || !soap->fault) return false;
    return ParseCode(soap_fault_detail(soap), code);
}

void FormatSoapFault(struct soap* soap, std::string& text) {
    text.clear();
    if (!soap) {
        text = "No SOAP context";
        return;
    }
    if (soap->error == SOAP_OK && !soap->fault) {
        text = "No SOAP failure";
        return;
    }
    // Connection and parser errors may come without a fault; this call makes one from the error
    // number, so that the lines below have a text to read.
    if (soap->error != SOAP_OK) soap_set_fault(soap);
    const char* const* codeText = soap->fault ? soap_faultcode(soap) : nullptr;
    const std::string faultString = soap->fault ? Trimmed(soap_fault_string(soap)) : std::string();
    const std::string detail = soap->fault ? Trimmed(soap_fault_detail(soap)) : std::string();
    int32_t code = 0;
    const bool hasCode = ParseCode(detail.c_str(), code);

    text = faultString.empty() ? std::string("SOAP failure") : faultString;
    text += " (";
    if (hasCode) text += "code " + std::to_string(code) + ", ";
    text += "SOAP error " + std::to_string(soap->error);
    if (codeText && *codeText && **codeText) {
        text += ", ";
        text += *codeText;
    }
    text += ")";
    // A detail that only repeats the code is left out: the text then ends like "Disk full (code 5,
    // SOAP error 12)", with the fault code name inside the brackets if there is one.
    if (!detail.empty() && !(hasCode && DetailIsOnlyCode(detail))) text += ": " + detail;
}

void FormatSoapFault(struct soap* soap, std::wstring& text) {
    std::string narrow;
    FormatSoapFault(soap, narrow);
    text = Utf8ToWide(narrow);
}

void throwSoapException(struct soap* soap) {
    int32_t code = 0;
    const bool hasCode = soap && soap->fault && GetSoapFaultCode(soap, code);
    if (hasCode) {
        const std::string text = Trimmed(soap_fault_string(soap));
        // A coded fault with text is passed on bare, without the additions of FormatSoapFault. If
        // its text is blank, the formatted text is used below but the code is kept.
        if (!text.empty()) throw Exception(Utf8ToWide(text), code);
    }
    std::string text;
    FormatSoapFault(soap, text);
    // Without a code the runtime's error number stands in, or -1 when there is no context or no
    // error set.
    if (!hasCode) code = soap && soap->error != SOAP_OK ? soap->error : -1;
    throw Exception(Utf8ToWide(text), code);
}
