#pragma once
// The directory service over OpenLDAP's client library. Which directory and
// how to log in come from section "server.general.adsimport" of vek.conf:
//   ldap_uri               the directory of "LDAP://rootDSE" and of paths
//                          without a host (else the system's LDAP client
//                          configuration, ldap.conf's URI)
//   ldap_bind_dn, ldap_bind_password (stored encoded)  a simple bind
//   ldap_sasl_mech         a SASL bind instead (e.g. GSSAPI with the
//                          host's keytab)
//   ldap_start_tls         "true": StartTLS before anything else
//   ldap_ca_file           the authorities that the directory's certificate
//                          is checked against (else the system's)
//   ldap_allow_plain_bind  "true": a password may go over plain ldap://
// Without bind settings the search is anonymous. A password is never sent
// in the clear unless ldap_allow_plain_bind says so; the certificate and
// the host name are always checked.

#include "scheduler/IDirectory.h"

class CServerServiceConfig;

class CLdapDirectory : public IDirectory {
public:
    // config null: the server's registered configuration.
    explicit CLdapDirectory(const CServerServiceConfig* config = nullptr);

    void Search(const std::wstring& path, const std::wstring& filter, uint32_t sizeLimit,
                std::vector<DirectoryRow>& rows) override;

private:
    const CServerServiceConfig* m_config;
};
