/*
 * Takes URL text apart into scheme, host, path and port and joins such parts back into text. Split
 * works on local variables and fills the members after its last check, having cleared them at the
 * start, so a failed split leaves an empty object. GetURL hands the members to the static Build,
 * which puts back the brackets that Split takes off an IPv6 host.
 */
#include "corlibw/CURLString.h"

#include <cwctype>
#include <string>

namespace {

// The wide character tests follow the locale and may accept letters outside ASCII, so the 0x7f
// limit is checked as well.
bool IsSchemeText(const std::wstring& text) {
    if (text.empty() || !std::iswalpha(text[0]) || text[0] > 0x7f) return false;
    for (wchar_t c : text) {
        if (c > 0x7f || !(std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.')) return false;
    }
    return true;
}

// Parses a port of 1 to 65535 from decimal digits; 0 when it is none.
int ParsePort(const std::wstring& text) {
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow; "70000" passes
    // the loop and is turned into 0 by the range check.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        value = value * 10 + (c - L'0');
    }
    return value >= 1 && value <= 65535 ? value : 0;
}

std::wstring Trim(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

CURLString::CURLString(const std::wstring& url) { Split(url); }

CURLString::CURLString(const std::wstring& scheme, const std::wstring& host, const std::wstring& path, int port)
    : m_scheme(scheme), m_host(host), m_path(path), m_port(port > 0 ? port : 0) {}

bool CURLString::Split(const std::wstring& url) {
    m_scheme.clear();
    m_host.clear();
    m_path.clear();
    m_port = 0;

    const std::wstring text = Trim(url);
    std::wstring scheme;
    size_t pos = 0;
    const size_t sep = text.find(L"://");
    if (sep != std::wstring::npos && IsSchemeText(text.substr(0, sep))) {
        scheme = text.substr(0, sep);
        pos = sep + 3;
    }

    const size_t authorityEnd = text.find_first_of(L"/?#", pos);
    std::wstring authority =
        text.substr(pos, authorityEnd == std::wstring::npos ? std::wstring::npos : authorityEnd - pos);
    const std::wstring path = authorityEnd == std::wstring::npos ? L"" : text.substr(authorityEnd);

    const size_t at = authority.rfind(L'@');
    // This must come before the search for a colon, or the one in "user:pw@host" would be taken
    // for the start of a port.
    if (at != std::wstring::npos) authority.erase(0, at + 1);

    std::wstring host;
    std::wstring portText;
    bool portGiven = false;
    if (!authority.empty() && authority[0] == L'[') {
        const size_t close = authority.find(L']');
        if (close == std::wstring::npos) return false;
        // "[::1]:8080" gives the host "::1" and leaves ":8080", from which the port text "8080" is
        // cut.
        host = authority.substr(1, close - 1);
        const std::wstring rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != L':') return false;
            portText = rest.substr(1);
            portGiven = true;
        }
    } else {
        const size_t colon = authority.find(L':');
        if (colon != std::wstring::npos) {
            // More than one colon outside brackets is an IPv6 address without
            // its brackets: the port cannot be told apart.
            if (authority.find(L':', colon + 1) != std::wstring::npos) return false;
            host = authority.substr(0, colon);
            portText = authority.substr(colon + 1);
            portGiven = true;
        } else {
            host = authority;
        }
    }
    if (host.empty()) return false;

    int port = 0;
    // A colon with nothing after it, as in "host:/x", is accepted and counts as no port.
    if (portGiven && !portText.empty()) {
        port = ParsePort(portText);
        if (port == 0) return false;
    }

    m_scheme = scheme;
    m_host = host;
    m_path = path;
    m_port = port;
    return true;
}

std::wstring CURLString::GetURL() const { return Build(m_scheme, m_host, m_path, m_port); }

std::wstring CURLString::Build(const std::wstring& scheme, const std::wstring& host, const std::wstring& path,
                               int port) {
    std::wstring url;
    if (!scheme.empty()) url += scheme + L"://";
    if (host.find(L':') != std::wstring::npos) {
        url += L"[" + host + L"]";
    } else {
        url += host;
    }
    if (port > 0) url += L":" + std::to_wstring(port);
    if (!path.empty()) {
        if (path[0] != L'/' && path[0] != L'?' && path[0] != L'#') url += L'/';
        url += path;
    }
    return url;
}
