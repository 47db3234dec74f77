#include "corlibw/CFastSmtp.h"

#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

std::string Base64(const std::string& data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < data.size()) {
        unsigned v = (unsigned char)data[i] << 16;
        if (i + 1 < data.size()) v |= (unsigned char)data[i + 1] << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool IsPlainAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?="), each at most 75 characters,
// cut at character boundaries, joined by folding white space.
std::string EncodedWords(const std::string& utf8) {
    constexpr size_t kMaxChunk = 45;  // 45 bytes give 60 base64 characters
    std::string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = std::min(utf8.size(), pos + kMaxChunk);
        while (end < utf8.size() && end > pos && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
            --end;
        }
        if (end == pos) end = std::min(utf8.size(), pos + kMaxChunk);
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(utf8.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// A display name for an address header: a quoted string when it is plain
// ASCII, else encoded words.
std::string DisplayName(const std::wstring& name) {
    const std::string utf8 = WideToUtf8(name);
    if (!IsPlainAscii(utf8)) return EncodedWords(utf8);
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An address as it may stand in an envelope and in a header: no controls,
// blanks, angle brackets or list separators, which would change what the
// command or the header says.
std::string CheckedAddress(const std::wstring& address, const wchar_t* what) {
    if (address.empty()) throw Exception(std::wstring(L"Mail: no ") + what + L" address", -1);
    for (wchar_t c : address) {
        if (c < 0x21 || c == 0x7f || c == L'<' || c == L'>' || c == L',' || c == L';' || c == L'"' || c == L'(' ||
            c == L')') {
            throw Exception(std::wstring(L"Mail: invalid ") + what + L" address \"" + address + L"\"", -1);
        }
    }
    return WideToUtf8(address);
}

std::string Mailbox(const std::wstring& name, const std::string& address) {
    if (name.empty()) return "<" + address + ">";
    return DisplayName(name) + " <" + address + ">";
}

std::string DateHeader() {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    long offset = tm.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                  offset % 60);
    return text;
}

std::string LocalHostName() {
    try {
        const std::string name = WideToUtf8(Network::getHostName());
        if (!name.empty()) return name;
    } catch (const Exception&) {
    }
    return "localhost";
}

// The body with every line end as CRLF.
std::string CrlfLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool Needs7bitEncoding(const std::string& crlfText) {
    size_t lineLength = 0;
    for (size_t i = 0; i < crlfText.size(); ++i) {
        const unsigned char c = crlfText[i];
        if (c == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            lineLength = 0;
            ++i;
            continue;
        }
        if (c >= 0x80 || c == 0 || c == '\r' || c == '\n') return true;
        if (++lineLength > 998) return true;
    }
    return false;
}

std::string PercentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Payload {
    const std::string* data;
    size_t pos;
};

size_t ReadPayload(char* buffer, size_t size, size_t count, void* user) {
    auto* payload = static_cast<Payload*>(user);
    const size_t room = size * count;
    const size_t left = payload->data->size() - payload->pos;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, payload->data->data() + payload->pos, n);
    payload->pos += n;
    return n;
}

struct SlistHolder {
    curl_slist* list = nullptr;
    ~SlistHolder() { curl_slist_free_all(list); }
};

}  // namespace

CFastSmtp::CFastSmtp() { GlobalInit(); }

CFastSmtp::~CFastSmtp() {
    Disconnect();
    Wipe(m_password);
}

void CFastSmtp::SetSenderName(const std::wstring& name) { m_senderName = name; }
void CFastSmtp::SetSenderEmail(const std::wstring& address) { m_senderEmail = address; }
void CFastSmtp::SetMailFrom(const std::wstring& address) { m_mailFrom = address; }
void CFastSmtp::SetReplyTo(const std::wstring& address) { m_replyTo = address; }

void CFastSmtp::AddRecipient(const std::wstring& address, const std::wstring& name) {
    m_recipients.push_back({address, name});
}

void CFastSmtp::ClearRecipients() { m_recipients.clear(); }
void CFastSmtp::SetSubject(const std::wstring& subject) { m_subject = subject; }
void CFastSmtp::SetMessageBody(const std::wstring& body) { m_body = body; }
void CFastSmtp::SetLogin(const std::wstring& login) { m_login = login; }

void CFastSmtp::SetPassword(const std::wstring& password) {
    Wipe(m_password);
    m_password = WideToUtf8(password);
}

void CFastSmtp::ConnectServer(const std::wstring& server, unsigned short port, bool authenticate) {
    Disconnect();
    CURLString url;
    if (!url.Split(server) || !url.GetScheme().empty() || !url.GetPath().empty()) {
        throw Exception(L"Mail: invalid SMTP server \"" + server + L"\"", -1);
    }
    if (authenticate && m_login.empty()) {
        throw Exception(
            L"Mail: the SMTP server " + url.GetHost() + L" is to be used with authentication, but no login is set", -1);
    }
    m_host = url.GetHost();
    m_port = url.HasPort() ? static_cast<unsigned short>(url.GetPort()) : port;
    if (m_port == 0) m_port = 25;
    m_authenticate = authenticate;
}

void CFastSmtp::Disconnect() {
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
    m_host.clear();
    m_port = 0;
    m_authenticate = false;
}

std::string CFastSmtp::BuildMessage() const {
    const std::string from = CheckedAddress(m_senderEmail.empty() ? m_mailFrom : m_senderEmail, L"sender");
    std::string message;
    message += "Date: " + DateHeader() + "\r\n";
    message += "From: " + Mailbox(m_senderName, from) + "\r\n";
    if (!m_replyTo.empty()) message += "Reply-To: " + Mailbox(L"", CheckedAddress(m_replyTo, L"reply-to")) + "\r\n";

    std::string to = "To: ";
    size_t lineStart = 0;
    for (size_t i = 0; i < m_recipients.size(); ++i) {
        const std::string box = Mailbox(m_recipients[i].name, CheckedAddress(m_recipients[i].address, L"recipient"));
        if (i > 0) {
            to += ",";
            if (to.size() - lineStart + box.size() + 1 > 76) {
                to += "\r\n";
                lineStart = to.size();
            }
            to += " ";
        }
        to += box;
    }
    message += to + "\r\n";

    std::string subject = WideToUtf8(m_subject);
    std::replace_if(
        subject.begin(), subject.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    if (IsPlainAscii(subject) && subject.size() <= 900) {
        message += "Subject: " + subject + "\r\n";
    } else {
        message += "Subject: " + EncodedWords(subject) + "\r\n";
    }

    const size_t at = from.rfind('@');
    const std::string domain = at == std::string::npos ? LocalHostName() : from.substr(at + 1);
    std::random_device random;
    char id[80];
    std::snprintf(id, sizeof id, "%lld.%08x%08x", static_cast<long long>(std::time(nullptr)), random(), random());
    message += "Message-ID: <" + std::string(id) + "@" + domain + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";

    const std::string body = CrlfLines(WideToUtf8(m_body));
    if (Needs7bitEncoding(body)) {
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        const std::string encoded = Base64(body);
        for (size_t pos = 0; pos < encoded.size(); pos += 76) {
            message += encoded.substr(pos, 76) + "\r\n";
        }
    } else {
        message += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        message += body;
        if (!body.empty() && body.compare(body.size() - 2, 2, "\r\n") != 0) message += "\r\n";
    }
    return message;
}

void CFastSmtp::Send() {
    if (m_host.empty()) throw Exception(L"Mail: no SMTP server chosen (ConnectServer)", -1);
    if (m_recipients.empty()) throw Exception(L"Mail: no recipient", -1);

    const std::string envelopeFrom = CheckedAddress(m_mailFrom.empty() ? m_senderEmail : m_mailFrom, L"sender");
    SlistHolder recipients;
    for (const Recipient& r : m_recipients) {
        curl_slist* next =
            curl_slist_append(recipients.list, ("<" + CheckedAddress(r.address, L"recipient") + ">").c_str());
        if (!next) throw Exception(L"Mail: out of memory", -1);
        recipients.list = next;
    }
    const std::string message = BuildMessage();

    if (!m_curl) {
        m_curl = curl_easy_init();
        if (!m_curl) throw Exception(L"Mail: cannot initialise libcurl", -1);
    }
    CURL* curl = static_cast<CURL*>(m_curl);

    const std::string host = WideToUtf8(m_host);
    const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string url = "smtp://" + hostPart + ":" + std::to_string(m_port) + "/" + PercentEncode(LocalHostName());

    const bool credentials = m_authenticate;
    curl_usessl tls = CURLUSESSL_TRY;
    switch (m_tlsMode) {
    case TlsMode::Default: tls = credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY; break;
    case TlsMode::IfOffered: tls = CURLUSESSL_TRY; break;
    case TlsMode::Required: tls = CURLUSESSL_ALL; break;
    case TlsMode::Off: tls = CURLUSESSL_NONE; break;
    }

    char errorText[CURL_ERROR_SIZE] = {};
    Payload payload{&message, 0};
    const std::string caFile = WideToUtf8(m_caFile);
    const std::string login = WideToUtf8(m_login);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(tls));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
    if (credentials) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + envelopeFrom + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);

    const CURLcode rc = curl_easy_perform(curl);

    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // The handle keeps pointers to this call's buffers; drop them.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);

    if (rc != CURLE_OK) {
        std::wstring text = L"Mail through " + m_host + L":" + std::to_wstring(m_port) + L" failed: " +
                            Utf8ToWide(errorText[0] ? errorText : curl_easy_strerror(rc));
        if (reply > 0) text += L" (server reply " + std::to_wstring(reply) + L")";
        // The connection may be in any state now: the next mail starts afresh.
        curl_easy_cleanup(curl);
        m_curl = nullptr;
        throw Exception(text, static_cast<int32_t>(rc));
    }
}
