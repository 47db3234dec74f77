/*
 * Searches an LDAP directory and returns its entries as rows of text. Each Search call reads the
 * settings afresh, works out the server from the path, the configuration or the system's client
 * settings, and opens a Connection of its own, which is bound once constructed and closed when the
 * call returns. For a rootDSE path a first query finds the naming context that serves as the base
 * of the real search. Entries arrive page by page through a callback, and RowOf turns them into
 * rows. Failures leave as node exceptions.
 */
#include "scheduler/CLdapDirectory.h"

#include "nodes/NodeTreeMessages.h"

#include "service/CServerServiceConfig.h"
#include "service/ConfigValueForms.h"
#include "service/ServerGlobals.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <ldap.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <strings.h>

namespace {

constexpr uint32_t kDirectoryError = 7502;
constexpr uint32_t kNoDirectory = 7503;
constexpr int kPageSize = 100;
constexpr const wchar_t* kSection = L"server.general.adsimport";

// Wraps a UTF-8 text in exception 7502; FailCode does the same with the LDAP library's own text
// for a result code.
[[noreturn]] void Fail(const std::string& text) { throw MakeNodeException(kDirectoryError, Utf8ToWide(text)); }
[[noreturn]] void FailCode(int code) { Fail(ldap_err2string(code)); }

// One search's view of the configuration section, held as UTF-8 because the LDAP library takes its
// strings that way.
struct Settings {
    std::string uri;
    std::string bindDn;
    std::string password;
    std::string saslMechanism;
    std::string caFile;
    bool startTls = false;
    bool allowPlainBind = false;
};

Settings ReadSettings(const CServerServiceConfig& config) {
    Settings settings;
    settings.uri = WideToUtf8(config.find_value(kSection, L"ldap_uri"));
    settings.bindDn = WideToUtf8(config.find_value(kSection, L"ldap_bind_dn"));
    const std::wstring stored = config.find_value(kSection, L"ldap_bind_password");
    // The password is kept encoded in the configuration; an empty value skips the decoding and
    // leaves the password empty.
    if (!stored.empty()) settings.password = DecodeStringA(WideToAnsi(stored));
    settings.saslMechanism = WideToUtf8(config.find_value(kSection, L"ldap_sasl_mech"));
    settings.caFile = WideToUtf8(config.find_value(kSection, L"ldap_ca_file"));
    settings.startTls = ParseConfigBool(config.find_value(kSection, L"ldap_start_tls"), ConfigBool::TrueAnyCase);
    settings.allowPlainBind =
        ParseConfigBool(config.find_value(kSection, L"ldap_allow_plain_bind"), ConfigBool::TrueAnyCase);
    return settings;
}

// "LDAP://rootDSE", "LDAP://host[:port]/DN" or "LDAP://DN".
struct DirectoryPath {
    bool rootDse = false;
    std::string host;
    std::string dn;
};

DirectoryPath ParsePath(const std::wstring& path) {
    const std::string text = WideToUtf8(path);
    if (text.size() < 7 || strncasecmp(text.c_str(), "LDAP://", 7) != 0)
        Fail("The directory path " + text + " is not an LDAP path.");
    const std::string rest = text.substr(7);
    DirectoryPath parsed;
    if (strcasecmp(rest.c_str(), "rootDSE") == 0) {
        parsed.rootDse = true;
        return parsed;
    }
    // A host part ends at a "/" that comes before the first "=".
    const size_t slash = rest.find('/');
    const size_t equals = rest.find('=');
    if (slash != std::string::npos && (equals == std::string::npos || slash < equals)) {
        parsed.host = rest.substr(0, slash);
        parsed.dn = rest.substr(slash + 1);
    } else {
        parsed.dn = rest;
    }
    return parsed;
}

// The system's LDAP client configuration: LDAPURI, else the URI line of
// ldap.conf (LDAPCONF, else /etc/ldap/ldap.conf). The library's built-in
// default (localhost) does not count: with none configured there is no
// directory to ask. Of a list, the first.
std::string SystemUri() {
    std::string uris;
    if (const char* env = std::getenv("LDAPURI")) uris = env;
    if (uris.empty()) {
        const char* conf = std::getenv("LDAPCONF");
        std::ifstream in(conf && *conf ? conf : "/etc/ldap/ldap.conf");
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find_first_not_of(" \t");
            // Leading blanks are allowed; comment lines and other keywords do not start with "URI"
            // and are passed over.
            if (start == std::string::npos || line.compare(start, 3, "URI") != 0) continue;
            const size_t value = line.find_first_not_of(" \t", start + 3);
            // The keyword must be followed by a blank: a longer word that begins with "URI" has
            // its next character right at start + 3. A keyword without a value is skipped as well,
            // and the search goes on.
            if (value == start + 3 || value == std::string::npos) continue;
            uris = line.substr(value);
            break;
        }
    }
    const size_t end = uris.find_first_of(" ,\t\r");
    return end == std::string::npos ? uris : uris.substr(0, end);
}

// Supplies no answers and reports success, so the SASL bind goes on without asking anyone. This
// suits mechanisms that find their credentials elsewhere, such as GSSAPI with its ticket cache.
int QuietInteraction(LDAP*, unsigned, void*, void*) { return LDAP_SUCCESS; }

// The first value of the RDN that begins the DN.
std::string FirstRdnValue(const std::string& dn) {
    LDAPDN parsed = nullptr;
    // Text that is no valid DN gives an empty value and not an error.
    if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || !parsed) return std::string();
    std::string value;
    // For "OU=Sales,DC=example" this is "Sales". Values carry their length and need not end with a
    // zero, hence the two-argument assign.
    if (parsed[0] && parsed[0][0]) value.assign(parsed[0][0]->la_value.bv_val, parsed[0][0]->la_value.bv_len);
    ldap_dnfree(parsed);
    return value;
}

// One LDAP session: the constructor sets the options, secures the line and binds, in that order,
// so an object that exists is ready for Search. Any step that returns an error code it checks ends
// in an exception.
class Connection {
public:
    Connection(const std::string& uri, const Settings& settings) {
        const bool ldaps = strncasecmp(uri.c_str(), "ldaps://", 8) == 0;
        // Decided from the settings alone, before there is a handle; a StartTLS that fails later
        // throws before the bind, so no password follows over the open line.
        const bool secured = ldaps || settings.startTls;
        // Nothing goes out before this decision: a password stays unsent.
        if (settings.saslMechanism.empty() && !settings.bindDn.empty() && !secured && !settings.allowPlainBind)
            Fail("A password bind over plain ldap:// is refused (use ldaps://, ldap_start_tls or "
                 "ldap_allow_plain_bind).");
        // This prepares the handle without connecting yet, which is why the options below still
        // take effect for the connection.
        int rc = ldap_initialize(&m_ld, uri.c_str());
        if (rc != LDAP_SUCCESS) FailCode(rc);
        // StartTLS, SASL binds and the paging control all need version 3 of the protocol.
        int version = LDAP_VERSION3;
        ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
        // The library does not follow referrals to other servers by itself; the search stays with
        // the server chosen here.
        ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
        struct timeval timeout {
            30, 0
        };
        ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
        // The server must show a valid certificate, or the TLS handshake fails.
        int demand = LDAP_OPT_X_TLS_DEMAND;
        ldap_set_option(m_ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (!settings.caFile.empty()) ldap_set_option(m_ld, LDAP_OPT_X_TLS_CACERTFILE, settings.caFile.c_str());
        int server = 0;
        // The TLS options above take effect once a new context is built from them, so this has to
        // come after them and before the first connection. The 0 asks for a client context.
        ldap_set_option(m_ld, LDAP_OPT_X_TLS_NEWCTX, &server);
        // An ldaps connection is encrypted from its start, so StartTLS is left out there even when
        // it is configured.
        if (settings.startTls && !ldaps) {
            rc = ldap_start_tls_s(m_ld, nullptr, nullptr);
            if (rc != LDAP_SUCCESS) FailCode(rc);
        }
        // A SASL mechanism takes precedence over a bind DN. With neither set no bind is sent, and
        // the session stays anonymous.
        if (!settings.saslMechanism.empty()) {
            rc = ldap_sasl_interactive_bind_s(m_ld, nullptr, settings.saslMechanism.c_str(), nullptr, nullptr,
                                              LDAP_SASL_QUIET, QuietInteraction, nullptr);
            if (rc != LDAP_SUCCESS) FailCode(rc);
        } else if (!settings.bindDn.empty()) {
            // The credentials structure wants a writable pointer, which the const settings cannot
            // give, so the bind works on a copy.
            std::string password = settings.password;
            struct berval credentials {
                static_cast<ber_len_t>(password.size()), password.data()
            };
            rc = ldap_sasl_bind_s(m_ld, settings.bindDn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                                  nullptr);
            std::fill(password.begin(), password.end(), '\0');
            if (rc != LDAP_SUCCESS) FailCode(rc);
        }
    }
    // Unbinding also closes the connection and frees the handle.
    ~Connection() {
        if (m_ld) ldap_unbind_ext_s(m_ld, nullptr, nullptr);
    }
    // Two copies would unbind the same handle twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Calls onEntry for every entry, page by page.
    void Search(const std::string& base, int scope, const std::string& filter, int sizeLimit, char** attributes,
                const std::function<void(LDAPMessage*)>& onEntry) {
        struct berval* cookie = nullptr;
        // One round per page: 250 entries arrive as 100, 100 and 50. The server's cookie marks
        // where the next page starts; it is null in the first round, and its absence in an answer
        // ends the loop.
        for (;;) {
            LDAPControl* page = nullptr;
            // The 0 marks the control as not critical: a server that does not know paging may
            // ignore it and send everything at once. Its answer then holds no cookie, and the loop
            // ends after one round.
            int rc = ldap_create_page_control(m_ld, kPageSize, cookie, 0, &page);
            // The control holds its own encoded copy by now, so the old cookie can go; freeing
            // null in the first round does nothing.
            ber_bvfree(cookie);
            cookie = nullptr;
            if (rc != LDAP_SUCCESS) FailCode(rc);
            LDAPControl* controls[] = {page, nullptr};
            LDAPMessage* result = nullptr;
            rc = ldap_search_ext_s(m_ld, base.c_str(), scope, filter.c_str(), attributes, 0, controls, nullptr, nullptr,
                                   sizeLimit, &result);
            ldap_control_free(page);
            // Reaching a limit the caller set is a normal end, and the entries received so far are
            // still delivered. Without a limit from the caller (0), the same code comes from the
            // server's own limit and is an error.
            const bool limitReached = rc == LDAP_SIZELIMIT_EXCEEDED && sizeLimit > 0;
            if (rc != LDAP_SUCCESS && !limitReached) {
                if (result) ldap_msgfree(result);
                FailCode(rc);
            }
            // The entries belong to the result, which is freed below, so a callback must copy what
            // it wants to keep.
            for (LDAPMessage* entry = ldap_first_entry(m_ld, result); entry; entry = ldap_next_entry(m_ld, entry))
                onEntry(entry);
            LDAPControl** returned = nullptr;
            int code = 0;
            // The last argument, 0, keeps the result alive; it is freed once, after the controls.
            if (ldap_parse_result(m_ld, result, &code, nullptr, nullptr, nullptr, &returned, 0) == LDAP_SUCCESS &&
                returned) {
                if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
                    ber_int_t estimate = 0;
                    struct berval next {
                        0, nullptr
                    };
                    // An empty cookie in the answer means that this was the last page, so just a
                    // filled one is carried into the next round.
                    if (ldap_parse_pageresponse_control(m_ld, response, &estimate, &next) == LDAP_SUCCESS &&
                        next.bv_len > 0)
                        cookie = ber_bvdup(&next);
                    if (next.bv_val) ber_memfree(next.bv_val);
                }
                ldap_controls_free(returned);
            }
            ldap_msgfree(result);
            if (limitReached || !cookie) break;
        }
        // Frees a cookie left over when the size limit stopped the loop before the last page.
        ber_bvfree(cookie);
    }

    LDAP* Handle() const { return m_ld; }

private:
    LDAP* m_ld = nullptr;
};

// The attribute -> first string value map of an entry.
DirectoryRow RowOf(LDAP* ld, LDAPMessage* entry, const std::string& host) {
    DirectoryRow row;
    BerElement* ber = nullptr;
    for (char* attribute = ldap_first_attribute(ld, entry, &ber); attribute;
         attribute = ldap_next_attribute(ld, entry, ber)) {
        struct berval** values = ldap_get_values_len(ld, entry, attribute);
        if (values && values[0]) {
            // Built with its length, so a zero byte inside a binary value is kept and can be found
            // by the test below.
            const std::string value(values[0]->bv_val, values[0]->bv_len);
            const std::wstring text = Utf8ToWide(value);
            // Text values only: binary ones do not survive the round trip.
            if (value.find('\0') == std::string::npos && WideToUtf8(text) == value) row[Utf8ToWide(attribute)] = text;
        }
        if (values) ldap_value_free_len(values);
        ldap_memfree(attribute);
    }
    // The 0 frees the iterator alone: its buffer belongs to the message.
    if (ber) ber_free(ber, 0);
    char* dn = ldap_get_dn(ld, entry);
    const std::string distinguished = dn ? dn : "";
    if (dn) ldap_memfree(dn);
    row[L"ADsPath"] = Utf8ToWide("LDAP://" + (host.empty() ? std::string() : host + "/") + distinguished);
    // Not every directory has a "name" attribute, so the entry's own RDN value fills in; callers
    // find the key in each row.
    if (row.find(L"name") == row.end()) row[L"name"] = Utf8ToWide(FirstRdnValue(distinguished));
    return row;
}

}  // namespace

CLdapDirectory::CLdapDirectory(const CServerServiceConfig* config) : m_config(config) {}

void CLdapDirectory::Search(const std::wstring& path, const std::wstring& filter, uint32_t sizeLimit,
                            std::vector<DirectoryRow>& rows) {
    // With no configuration of its own, the object asks for the server's at each call, so one that
    // is set up later is still found.
    const CServerServiceConfig* config = m_config ? m_config : GetServerConfig();
    if (!config) throw MakeNodeException(kNoDirectory);
    const Settings settings = ReadSettings(*config);
    const DirectoryPath target = ParsePath(path);
    std::string uri;
    if (!target.host.empty()) {
        const bool ldaps = strncasecmp(settings.uri.c_str(), "ldaps://", 8) == 0;
        uri = (ldaps ? "ldaps://" : "ldap://") + target.host;
    } else {
        uri = settings.uri.empty() ? SystemUri() : settings.uri;
    }
    if (uri.empty()) throw MakeNodeException(kNoDirectory);

    Connection connection(uri, settings);
    std::string base = target.dn;
    if (target.rootDse) {
        // Writable arrays, since the library takes the attribute names as char pointers and not as
        // const ones.
        char defaultContext[] = "defaultNamingContext";
        char namingContexts[] = "namingContexts";
        char* attributes[] = {defaultContext, namingContexts, nullptr};
        std::string first;
        connection.Search("", LDAP_SCOPE_BASE, "(objectClass=*)", 0, attributes, [&](LDAPMessage* entry) {
            // The order sets the preference: defaultNamingContext wins, and the first of
            // namingContexts is used when it is missing.
            for (char* name : {defaultContext, namingContexts}) {
                struct berval** values = ldap_get_values_len(connection.Handle(), entry, name);
                if (values && values[0] && first.empty()) first.assign(values[0]->bv_val, values[0]->bv_len);
                if (values) ldap_value_free_len(values);
            }
        });
        // A directory without a naming context holds nothing to import.
        if (first.empty()) return;
        base = first;
    }
    // The null attribute list asks for all user attributes, and a size limit of 0 sets no limit.
    // Rows are appended as the pages come in, so after an exception on a later page the rows of
    // the earlier ones are still in the caller's list.
    connection.Search(base, LDAP_SCOPE_SUBTREE, WideToUtf8(filter), static_cast<int>(sizeLimit), nullptr,
                      [&](LDAPMessage* entry) { rows.push_back(RowOf(connection.Handle(), entry, target.host)); });
}
