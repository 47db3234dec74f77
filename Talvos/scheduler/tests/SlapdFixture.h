#pragma once
// A real slapd on a free loopback port for the directory tests: Debian's
// core schema and a tiny schema of our own (dNSHostName, the computer class,
// defaultNamingContext for the root DSE), a small directory loaded with
// slapadd, a certificate of its own for StartTLS. One per test program.

#include "CTestTempDir.h"
#include "KvLoopback.h"

#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace schedtest {

class Slapd {
public:
    Slapd() {
        const std::string d = m_dir.Path();
        Write("test.schema",
              "attributetype ( 1.3.6.1.4.1.99999.1.1 NAME 'dNSHostName' EQUALITY caseIgnoreMatch "
              "SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )\n"
              "attributetype ( 1.3.6.1.4.1.99999.1.2 NAME 'defaultNamingContext' EQUALITY distinguishedNameMatch "
              "SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )\n"
              "objectclass ( 1.3.6.1.4.1.99999.2.1 NAME 'computer' SUP top STRUCTURAL MUST cn "
              "MAY ( dNSHostName $ description ) )\n");
        Write("rootdse.ldif", "dn:\ndefaultNamingContext: dc=corp,dc=example\n");
        Write(
            "data.ldif",
            "dn: dc=corp,dc=example\nobjectClass: dcObject\nobjectClass: organization\no: corp\ndc: corp\n\n"
            "dn: ou=Europe,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Europe\n\n"
            "dn: ou=Sales,ou=Europe,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Sales\n"
            "description: Sales in Europe\n\n"
            "dn: cn=PC1,ou=Sales,ou=Europe,dc=corp,dc=example\nobjectClass: computer\ncn: PC1\n"
            "dNSHostName: pc1.corp.example\n\n"
            "dn: ou=Sales\\, North,ou=Europe,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Sales, North\n\n"
            "dn: cn=PC2,ou=Sales\\, North,ou=Europe,dc=corp,dc=example\nobjectClass: computer\ncn: PC2\n"
            "dNSHostName: pc2.corp.example\n\n"
            "dn: cn=NODNS,ou=Europe,dc=corp,dc=example\nobjectClass: computer\ncn: NODNS\n\n"
            "dn: ou=Empty,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Empty\n");
        for (const char* name : {"server", "other"})
            Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                d + "/" + name + ".key -out " + d + "/" + name + ".pem");
        Write("slapd.conf", "include /etc/ldap/schema/core.schema\ninclude " + d +
                                "/test.schema\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\npidfile " + d +
                                "/slapd.pid\nrootDSE " + d + "/rootdse.ldif\nTLSCertificateFile " + d +
                                "/server.pem\nTLSCertificateKeyFile " + d +
                                "/server.key\ndatabase mdb\nsuffix \"dc=corp,dc=example\"\n"
                                "rootdn \"cn=admin,dc=corp,dc=example\"\nrootpw secret\ndirectory " +
                                d + "/db\naccess to * by * read\n");
        std::filesystem::create_directories(m_dir / "db");
        Run("slapadd -f " + d + "/slapd.conf -l " + d + "/data.ldif");
        Start();
    }
    ~Slapd() { Stop(); }

    void Start() {
        m_port = kvtest::FreeLoopbackPort();
        const std::string d = m_dir.Path();
        m_pid = StartDetachedProcess({L"/bin/sh", L"-c",
                                      Utf8ToWide("exec slapd -d 256 -h ldap://127.0.0.1:" + std::to_string(m_port) +
                                                 "/ -f " + d + "/slapd.conf 2>>" + d + "/slapd.log")},
                                     L"");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!kvtest::LoopbackAccepts(m_port) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    std::string Uri() const { return "ldap://127.0.0.1:" + std::to_string(m_port); }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string CaFile() const { return m_dir.Path() + "/server.pem"; }
    std::string OtherCaFile() const { return m_dir.Path() + "/other.pem"; }
    std::string Log() const {
        std::ifstream in(m_dir / "slapd.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir / name) << text; }
    static void Run(const std::string& command) {
        uint32_t code = 0;
        std::wstring output, errors;
        if (!RunProcessWithPipes(L"", Utf8ToWide(command), L"", 60000, code, output, errors) || code != 0)
            throw std::runtime_error(command + ": " + WideToUtf8(errors));
    }

    CTestTempDir m_dir{"slapd"};
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace schedtest
