#include "SoapTestSupport.h"

#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

namespace {

LoopbackServer::Options SslOptions(const std::string& keyFile, const std::string& password = "") {
    LoopbackServer::Options options;
    options.ssl = true;
    options.keyFile = keyFile;
    options.keyPassword = password;
    return options;
}

}  // namespace

TEST(SslTest, TheLoopbackServerAnswersAndStreamsOverSsl) {
    const TestCertificates& certs = Certificates();
    LoopbackServer server(SslOptions(certs.serverPem));
    TempDir dir;
    server.handlers().uploadTarget = dir.file("received.bin");
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.factory().GetURI().rfind("https://", 0), 0u);
    const std::string endpoint = server.endpoint();

    ClientContext client(true);
    ASSERT_EQ(SetupSSLClient(client.soap(), "", "", "", false, false), SOAP_OK);
    struct empty out;
    ASSERT_NE(soap_call_Agent__ping(client.soap(), endpoint.c_str(), nullptr, &out), SOAP_OK);
    int32_t code = 0;
    ASSERT_TRUE(GetSoapFaultCode(client.soap(), code));
    EXPECT_EQ(code, 12);
    vCleanupSoapData(client.soap());
    // A fault answer keeps its connection; the uploads below share it.
    const int connectionsBefore = server.factory().accepted.load();

    const std::string content = PatternBytes(20u << 20, 3);
    const std::string source = dir.file("source.bin");
    WriteFile(source, content);
    for (const std::string& bytes : {content, std::string()}) {
        WriteFile(source, bytes);
        unsigned int product = 1;
        ASSERT_EQ(soap_call_Agent__setupDimeWrite(client.soap(), endpoint.c_str(), nullptr, &product,
                                                  const_cast<char*>("f"), nullptr, &out),
                  SOAP_OK);
        vCleanupSoapData(client.soap());
        struct xsd__base64Binary file;
        DimeSendFile(client.soap(), file, source, "application/octet-stream", "File");
        ASSERT_EQ(soap_call_Agent__installFile(client.soap(), endpoint.c_str(), nullptr, &product, &file, &out),
                  SOAP_OK);
        vCleanupSoapData(client.soap());
        const TestHandlers::Upload upload = server.handlers().LastUpload();
        EXPECT_TRUE(upload.streamed);
        EXPECT_EQ(upload.streamedSize, bytes.size());
        EXPECT_TRUE(ReadFile(dir.file("received.bin")) == bytes);
    }
    EXPECT_EQ(server.factory().accepted.load(), connectionsBefore) << "keep-alive over SSL";
}

TEST(SslTest, TheClientChecksTheServerAsConfigured) {
    const TestCertificates& certs = Certificates();
    struct Case {
        const char* name;
        std::string serverPem;
        bool authenticate;
        std::string caFile;
        bool commonName;
        bool works;
    };
    const std::vector<Case> cases = {
        {"no authentication", certs.serverPem, false, "", false, true},
        {"trusted and named", certs.serverPem, true, certs.serverCert, true, true},
        {"trusted, name not checked", certs.serverPem, true, certs.serverCert, false, true},
        {"untrusted", certs.serverPem, true, certs.otherCert, true, false},
        {"untrusted, name not checked", certs.serverPem, true, certs.otherCert, false, false},
        {"trusted, wrong name", certs.wrongNamePem, true, certs.wrongNameCert, true, false},
        {"trusted, wrong name not checked", certs.wrongNamePem, true, certs.wrongNameCert, false, true},
    };
    for (const Case& c : cases) {
        LoopbackServer server(SslOptions(c.serverPem));
        ASSERT_TRUE(server.Start()) << c.name;
        ClientContext client;
        ASSERT_EQ(SetupSSLClient(client.soap(), "", "", c.caFile, c.authenticate, c.commonName), SOAP_OK) << c.name;
        unsigned int answer = 0;
        const int rc = soap_call_Test(client.soap(), server.endpoint().c_str(), nullptr, 5, answer);
        if (c.works) {
            EXPECT_EQ(rc, SOAP_OK) << c.name;
            EXPECT_EQ(answer, 6u) << c.name;
        } else {
            EXPECT_EQ(rc, SOAP_SSL_ERROR) << c.name;
            std::string text;
            FormatSoapFault(client.soap(), text);
            EXPECT_FALSE(text.empty()) << c.name;
        }
    }
}

TEST(SslTest, AServerKeyThatCannotBeUsedEndsTheListenerWithAnException) {
    const TestCertificates& certs = Certificates();
    struct Case {
        const char* name;
        std::string keyFile;
        std::string password;
        bool works;
    };
    const std::vector<Case> cases = {
        {"missing key file", "/nonexistent/server.pem", "", false},
        {"encrypted key, wrong password", certs.encryptedKeyPem, "wrong", false},
        {"encrypted key, its password", certs.encryptedKeyPem, TestCertificates::kKeyPassword, true},
        {"certificate without key", certs.serverCert, "", false},
    };
    for (const Case& c : cases) {
        LoopbackServer server(SslOptions(c.keyFile, c.password));
        if (c.works) {
            ASSERT_TRUE(server.Start()) << c.name;
            ClientContext client;
            ASSERT_EQ(SetupSSLClient(client.soap(), "", "", "", false, false), SOAP_OK);
            unsigned int answer = 0;
            EXPECT_EQ(soap_call_Test(client.soap(), server.endpoint().c_str(), nullptr, 1, answer), SOAP_OK) << c.name;
            continue;
        }
        EXPECT_FALSE(server.Start()) << c.name;
        EXPECT_TRUE(server.factory().Wait(60000)) << c.name;
        const Exception* failure = server.factory().GetException();
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_NE(failure->code(), 0) << c.name;
        EXPECT_NE(std::string(failure->what()).find(c.keyFile), std::string::npos) << failure->what();
        if (!c.password.empty()) {
            EXPECT_EQ(std::string(failure->what()).find(c.password), std::string::npos) << "the password leaked";
        }
    }
}

TEST(SslTest, SetupSslServerThrowsForAnUnusableKeyAndAcceptsAGoodOne) {
    const TestCertificates& certs = Certificates();
    struct soap* soap = KvSoapNewContext(SoapContextRole::Server);
    EXPECT_THROW(SetupSSLServer(soap, "/nonexistent/key.pem", "", "", false), Exception);
    KvSoapFreeContext(soap);
    soap = KvSoapNewContext(SoapContextRole::Server);
    EXPECT_NO_THROW(SetupSSLServer(soap, certs.serverPem, "", "", false));
    EXPECT_EQ(soap->password, nullptr) << "the password stays after set-up";
    KvSoapFreeContext(soap);
}

TEST(SslTest, AClientKeyWithAPasswordIsLoadedAtSetUp) {
    const TestCertificates& certs = Certificates();
    LoopbackServer server(SslOptions(certs.serverPem));
    ASSERT_TRUE(server.Start());
    struct Case {
        std::string password;
        bool works;
    };
    for (const Case& c : {Case{TestCertificates::kKeyPassword, true}, Case{"wrong", false}}) {
        ClientContext client;
        const int rc = SetupSSLClient(client.soap(), certs.encryptedKeyPem, c.password, "", false, false);
        EXPECT_EQ(rc == SOAP_OK, c.works) << c.password;
        if (!c.works) continue;
        unsigned int answer = 0;
        EXPECT_EQ(soap_call_Test(client.soap(), server.endpoint().c_str(), nullptr, 1, answer), SOAP_OK);
    }
}

TEST(SslTest, PlainHttpToAnSslListenerFailsAndTheListenerGoesOn) {
    const TestCertificates& certs = Certificates();
    LoopbackServer server(SslOptions(certs.serverPem));
    ASSERT_TRUE(server.Start());
    const RawReply reply = RawExchange(server.port(), HttpPost(Envelope("<Agent:ping/>")));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes.find("<errorcode>12</errorcode>"), std::string::npos);
    ClientContext client;
    ASSERT_EQ(SetupSSLClient(client.soap(), "", "", "", false, false), SOAP_OK);
    unsigned int answer = 0;
    EXPECT_EQ(soap_call_Test(client.soap(), server.endpoint().c_str(), nullptr, 1, answer), SOAP_OK);
}
