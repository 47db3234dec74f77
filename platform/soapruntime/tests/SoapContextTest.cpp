#include "SoapTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(SoapContextTest, ClientAndServerContextsGetTheLimitsAndModes) {
    struct Case {
        SoapContextRole role;
        bool keepAlive;
    };
    for (const Case& c : {Case{SoapContextRole::Client, false}, Case{SoapContextRole::Server, true}}) {
        struct soap* soap = KvSoapNewContext(c.role);
        ASSERT_NE(soap, nullptr);
        EXPECT_TRUE(soap->imode & SOAP_C_UTFSTRING);
        EXPECT_TRUE(soap->omode & SOAP_C_UTFSTRING);
        EXPECT_FALSE(soap->omode & SOAP_XML_TREE) << "multi-reference encoding must stay on";
        EXPECT_EQ(soap->recv_maxlength, kSoapMaxMessageBytes);
        EXPECT_EQ(soap->maxlength, kSoapMaxStringLength);
        EXPECT_EQ(soap->maxlevel, kSoapMaxNestingDepth);
        EXPECT_EQ(soap->maxoccurs, kSoapMaxOccurs);
        EXPECT_GE(soap->maxoccurs, size_t(300000)) << "a byte list of 300,000 items must fit";
        EXPECT_EQ(soap->connect_timeout, kSoapConnectTimeout);
        EXPECT_EQ(soap->recv_timeout, kSoapIoTimeout);
        EXPECT_EQ(soap->send_timeout, kSoapIoTimeout);
        EXPECT_EQ(bool(soap->omode & SOAP_IO_KEEPALIVE), c.keepAlive);
        if (c.keepAlive) {
            EXPECT_EQ(soap->max_keep_alive, 0) << "no cap on requests per connection";
        }
        KvSoapFreeContext(soap);
    }
}

TEST(SoapContextTest, InitialisingTwiceKeepsOneStateAndOneServeHook) {
    struct soap* soap = soap_new();
    ASSERT_EQ(KvSoapInitContext(soap, SoapContextRole::Server), SOAP_OK);
    const auto serveLoop = soap->fserveloop;
    const auto parse = soap->fparse;
    ASSERT_EQ(KvSoapInitContext(soap, SoapContextRole::Server), SOAP_OK);
    EXPECT_EQ(soap->fserveloop, serveLoop);
    EXPECT_EQ(soap->fparse, parse);
    KvSoapFreeContext(soap);
}

TEST(SoapContextTest, TheProgramsNamespaceTableGoesToNewContexts) {
    struct soap* before = KvSoapNewContext();
    KvSoapSetNamespaces(evhost_namespaces);
    struct soap* after = KvSoapNewContext();
    KvSoapSetNamespaces(nullptr);
    EXPECT_NE(before->namespaces, evhost_namespaces);
    EXPECT_EQ(after->namespaces, evhost_namespaces);
    KvSoapFreeContext(before);
    KvSoapFreeContext(after);
}

TEST(SoapContextTest, SigpipeIsIgnoredOnceAContextIsMade) {
    KvSoapFreeContext(KvSoapNewContext());
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST(SoapContextTest, CleanupReleasesTheCallsDataAndTheContextStaysUsable) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    ClientContext client;
    struct soap* soap = client.soap();
    const std::string endpoint = server.endpoint();

    // A header made in the context's memory does not outlive it.
    soap->header = soap_new_SOAP_ENV__Header(soap);
    soap->header->userData = soap_strdup(soap, "cookie-42");
    unsigned int answer = 0;
    ASSERT_EQ(soap_call_Test(soap, endpoint.c_str(), nullptr, 41, answer), SOAP_OK);
    EXPECT_EQ(answer, 42u);
    soap->header = soap_new_SOAP_ENV__Header(soap);
    vCleanupSoapData(soap);
    EXPECT_EQ(soap->header, nullptr);

    // A fault is released the same way.
    struct empty out;
    EXPECT_NE(soap_call_Agent__ping(soap, endpoint.c_str(), nullptr, &out), SOAP_OK);
    EXPECT_NE(soap->fault, nullptr);
    vCleanupSoapData(soap);
    EXPECT_EQ(soap->fault, nullptr);

    ASSERT_EQ(soap_call_Test(soap, endpoint.c_str(), nullptr, 1, answer), SOAP_OK);
    EXPECT_EQ(answer, 2u);
    vCleanupSoapData(soap);
}
