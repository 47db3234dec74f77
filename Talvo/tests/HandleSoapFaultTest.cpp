// The report of a failed call: caption, box or none, the text shown and
// the code handed back, over faults as the runtime receives them.

#include "CServerConnection.h"
#include "ConsoleHarness.h"

#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

namespace {

TEST(HandleSoapFault, CaptionBoxTextAndCodeFollowTheFault) {
    LoadTestCatalogue();
    struct Case {
        const char* faultString;  // null: a fault without string
        int32_t code;
        bool box;
        uint32_t caption;
        std::wstring text;
        int32_t handedBack;
    };
    // The quotes and the bracketed number are stripped from the text shown, and a string without
    // them is shown whole. 33 is 0x21: with 0x40000000 added the caption changes and 0x21 is
    // handed back, while with 0x20000000 no box appears and the code returns unchanged.
    const Case cases[] = {
        {"\"No session was found.\";[1008]", 5, true, 7017, L"No session was found.", 5},
        {"\"Server trouble\";[33]", 0x40000021, true, 7019, L"Server trouble", 0x21},
        {"\"quiet\";[33]", 0x20000021, false, 0, L"quiet", 0x20000021},
        {"The software repository is not available yet.", -1, true, 7017,
         L"The software repository is not available yet.", -1},
        {nullptr, 7, true, 7017, FormatText(7083), 7},
    };
    for (const Case& c : cases) {
        TestServices services;
        SetConsoleServices(&services);
        struct soap* soap = KvSoapNewContext(SoapContextRole::Server);
        BuildSoapFault(soap, c.faultString ? c.faultString : "", c.code);
        // Built with an empty string first and cleared afterwards, which leaves a fault record
        // whose string is null. The report then falls back to text 7083.
        if (!c.faultString) soap->fault->faultstring = nullptr;
        CServerConnection connection(ServerConnectionSettings{});
        EXPECT_EQ(connection.HandleSoapFault(soap), c.handedBack) << c.code;
        // Has to stop the test on a mismatch, as the lines below index the first box.
        ASSERT_EQ(services.boxes.size(), c.box ? 1u : 0u) << c.code;
        if (c.box) {
            EXPECT_EQ(services.boxes[0].caption, FormatText(c.caption)) << c.code;
            EXPECT_EQ(services.boxes[0].text, c.text) << c.code;
        }
        // Checked outside the condition because the text is kept even when no box is shown.
        EXPECT_EQ(connection.LastError(), c.text);
        KvSoapFreeContext(soap);
        // The services die with this pass of the loop, so the global pointer is cleared first.
        SetConsoleServices(nullptr);
    }
}

TEST(HandleSoapFault, AFailureWithoutFaultRecordAndATransportFailure) {
    LoadTestCatalogue();
    TestServices services;
    SetConsoleServices(&services);
    struct soap* soap = KvSoapNewContext(SoapContextRole::Client);
    // Sets only the error code. No fault record is built, so there is no text to take from one.
    soap->error = SOAP_FAULT;
    CServerConnection connection(ServerConnectionSettings{});
    connection.HandleSoapFault(soap);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7096));
    soap->error = SOAP_TCP_ERROR;
    connection.HandleSoapFault(soap);
    ASSERT_EQ(services.boxes.size(), 2u);
    // The boxes add up, so the second report is at index 1. A transport failure names the host and
    // port of the connection, here those of default settings.
    EXPECT_NE(services.boxes[1].text.find(L"127.0.0.1:7000"), std::wstring::npos);
    KvSoapFreeContext(soap);
    SetConsoleServices(nullptr);
}

}  // namespace
