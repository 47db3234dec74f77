#include "KvLoopback.h"
#include "SoapTestSupport.h"

#include "soapruntime/SoapFault.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

int g_faultCode = 0;
const char* g_faultText = "";

// Answers every request with BuildSoapFault of the configured text and code.
class FaultingHandlers : public TestHandlers {
public:
    int Agent__ping(struct soap* soap, struct empty*) override {
        return BuildSoapFault(soap, g_faultText, g_faultCode);
    }
};

int ServeWithFaultingHandlers(struct soap* soap) {
    static FaultingHandlers handlers;
    WireHandlers::Bind(soap, &handlers);
    return soap_serve(soap);
}

}  // namespace

TEST(SoapFaultTest, TextAndCodeOfABuiltFaultTravelUnchanged) {
    LoopbackServer::Options options;
    options.serve = ServeWithFaultingHandlers;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* text;
        int code;
    };
    for (const Case& c : {Case{"not implemented", 12}, Case{"Fehler: \xc3\xa4\xc3\xb6\xc3\xbc & <tags> \"q\"", -1},
                          Case{"zero", 0}, Case{"lowest", INT32_MIN}, Case{"highest", INT32_MAX}}) {
        g_faultText = c.text;
        g_faultCode = c.code;
        ClientContext client;
        struct empty out;
        ASSERT_NE(soap_call_Agent__ping(client.soap(), server.endpoint().c_str(), nullptr, &out), SOAP_OK);
        int32_t code = 1;
        ASSERT_TRUE(GetSoapFaultCode(client.soap(), code)) << c.text;
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(soap_fault_string(client.soap()), c.text);
        try {
            throwSoapException(client.soap());
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(SoapFaultTest, TheCodeIsReadFromTheDetailElementOnly) {
    struct Case {
        const char* detail;
        bool found;
        int32_t code;
    };
    const Case cases[] = {
        {"<errorcode>5</errorcode>", true, 5},
        {"<ns:errorcode xmlns:ns=\"urn:x\">-7</ns:errorcode>", true, -7},
        {"<errorcode attr=\"1\"> 42 </errorcode>", true, 42},
        {"<other>1</other><errorcode>9</errorcode>", true, 9},
        {"<errorcodes>3</errorcodes>", false, 0},
        {"<myerrorcode>3</myerrorcode>", false, 0},
        {"<errorcode>abc</errorcode>", false, 0},
        {"<errorcode>99999999999</errorcode>", false, 0},
        {"<errorcode/>", false, 0},
        {"errorcode 4", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        struct soap* soap = KvSoapNewContext();
        soap_receiver_fault(soap, "text", c.detail);
        int32_t code = 0;
        EXPECT_EQ(GetSoapFaultCode(soap, code), c.found) << c.detail;
        if (c.found) {
            EXPECT_EQ(code, c.code) << c.detail;
        }
        KvSoapFreeContext(soap);
    }
    struct soap* noFault = KvSoapNewContext();
    int32_t code = 0;
    EXPECT_FALSE(GetSoapFaultCode(noFault, code));
    EXPECT_EQ(noFault->fault, nullptr) << "reading created a fault";
    KvSoapFreeContext(noFault);
}

TEST(SoapFaultTest, AConnectionFailureIsFormattedAndThrownWithTheRuntimeError) {
    ClientContext client;
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(kvtest::FreeLoopbackPort());
    unsigned int answer = 0;
    ASSERT_EQ(soap_call_Test(client.soap(), endpoint.c_str(), nullptr, 1, answer), SOAP_TCP_ERROR);
    std::string text;
    FormatSoapFault(client.soap(), text);
    EXPECT_NE(text.find("SOAP error 28"), std::string::npos) << text;
    EXPECT_NE(text.find("onnect"), std::string::npos) << text;
    std::wstring wide;
    FormatSoapFault(client.soap(), wide);
    EXPECT_FALSE(wide.empty());
    try {
        throwSoapException(client.soap());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), SOAP_TCP_ERROR);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(SoapFaultTest, BuildSoapFaultSetsTheErrorAndDefaultsAnEmptyText) {
    struct soap* soap = KvSoapNewContext(SoapContextRole::Server);
    EXPECT_EQ(BuildSoapFault(soap, "", 3), SOAP_FAULT);
    EXPECT_EQ(soap->error, SOAP_FAULT);
    ASSERT_NE(soap_fault_string(soap), nullptr);
    EXPECT_STRNE(soap_fault_string(soap), "");
    int32_t code = 0;
    EXPECT_TRUE(GetSoapFaultCode(soap, code));
    EXPECT_EQ(code, 3);
    std::string text;
    FormatSoapFault(soap, text);
    EXPECT_NE(text.find("code 3"), std::string::npos) << text;
    KvSoapFreeContext(soap);
}
