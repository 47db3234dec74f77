// How a reader treats children in any order, repeated single fields, unknown elements,
// must-understand marks, nil values and the SOAP header.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ReaderTolerance, ChildrenInReverseOrderAreRead) {
    WireTestContext wire;
    VersionInfo info;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<v><progid>4</progid><details>d</details><version>1.2</version>"
                                                    "<componentName>server</componentName></v>"),
                                       info, "v"));
    EXPECT_EQ("server", info.componentName);
    EXPECT_EQ("1.2", info.version);
    EXPECT_EQ("d", info.details);
    EXPECT_EQ(4u, info.progid);
}

TEST(ReaderTolerance, SecondElementOfASingleFieldIsIgnored) {
    WireTestContext wire;
    NodeInfo info;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<NodeInfo><id>1</id><guid>g1</guid><id>2</id><guid>g2</guid>"
                                                    "<display-name>n</display-name></NodeInfo>"),
                                       info, "NodeInfo"));
    EXPECT_EQ(1u, info.id);
    EXPECT_EQ("g1", info.guid);
    EXPECT_EQ("n", info.display_name);

    // Also when the repeated element's text would not even be a valid value.
    ASSERT_EQ(SOAP_OK,
              wire.readRecord(wireEnvelope("<NodeInfo><id>1</id><id>letters</id></NodeInfo>"), info, "NodeInfo"));
    EXPECT_EQ(1u, info.id);
}

TEST(ReaderTolerance, UnknownElementsAreSkippedUnlessMarkedOrInTheEnvelopeNamespace) {
    const struct {
        const char *unknown;
        int error;
    } cases[] = {
        {"<extra><a><b>1</b></a><c/>text</extra>", SOAP_OK},
        {"<Agent:extra><guid>bad</guid></Agent:extra>", SOAP_OK},
        {"<extra SOAP-ENV:mustUnderstand=\"0\"><x/></extra>", SOAP_OK},
        {"<extra SOAP-ENV:mustUnderstand=\"1\"><x/></extra>", SOAP_MUSTUNDERSTAND},
        {"<SOAP-ENV:extra>1</SOAP-ENV:extra>", SOAP_TAG_MISMATCH},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        NodeInfo info;
        const std::string body = std::string("<NodeInfo><id>3</id>") + c.unknown + "<guid>g</guid></NodeInfo>";
        ASSERT_EQ(c.error, wire.readRecord(wireEnvelope(body), info, "NodeInfo")) << c.unknown;
        if (c.error == SOAP_OK) {
            EXPECT_EQ(3u, info.id) << c.unknown;
            EXPECT_EQ("g", info.guid) << c.unknown;
        }
    }
}

TEST(ReaderTolerance, NilReadsAsAbsent) {
    WireTestContext wire;
    CConfigData data;
    ASSERT_EQ(SOAP_OK, wire.read(wireEnvelope("<CConfigData><mpcCommandData xsi:nil=\"true\"/>"
                                              "<mpcTemplate xsi:nil=\"true\"/></CConfigData>"),
                                 [&](struct soap *s) {
                                     soap_default_CConfigData(s, &data);
                                     return soap_get_CConfigData(s, &data, "CConfigData", NULL);
                                 }));
    EXPECT_EQ(nullptr, data.mpcCommandData);
    EXPECT_EQ(nullptr, data.mpcTemplate);


    // Under the XML Schema instance namespace of another year too.
    ASSERT_EQ(SOAP_OK, wire.read(wireEnvelope("<CConfigData xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\">"
                                              "<mpcTemplate i:nil=\"true\"/></CConfigData>"),
                                 [&](struct soap *s) {
                                     soap_default_CConfigData(s, &data);
                                     return soap_get_CConfigData(s, &data, "CConfigData", NULL);
                                 }));
    EXPECT_EQ(nullptr, data.mpcTemplate);
}

TEST(ReaderTolerance, MalformedMessagesFail) {
    const char *messages[] = {
        "not xml at all",
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<NodeInfo><id>1</id>",
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<NodeInfo><id>1</id></NodeInfo></SOAP-ENV:Body>",
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<NodeInfo><id a=\"1>1</id></NodeInfo></SOAP-ENV:Body></SOAP-ENV:Envelope>",
    };
    for (const char *message : messages) {
        WireTestContext wire;
        NodeInfo info;
        EXPECT_NE(SOAP_OK, wire.readRecord(message, info, "NodeInfo")) << message;
    }
}

TEST(ReaderTolerance, HeaderCarriesUserDataAndRefusesUnknownMustUnderstandEntries) {
    WireTestContext wire;
    NodeInfo info;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<NodeInfo/>", "<SOAP-ENV:Header><userData>cookie-42</userData>"
                                                                   "<other>x</other></SOAP-ENV:Header>"),
                                       info, "NodeInfo"));
    ASSERT_NE(nullptr, wire.soap()->header);
    ASSERT_NE(nullptr, wire.soap()->header->userData);
    EXPECT_STREQ("cookie-42", wire.soap()->header->userData);

    EXPECT_EQ(SOAP_MUSTUNDERSTAND,
              wire.readRecord(wireEnvelope("<NodeInfo/>", "<SOAP-ENV:Header><other SOAP-ENV:mustUnderstand=\"1\">x"
                                                          "</other></SOAP-ENV:Header>"),
                              info, "NodeInfo"));

    // Written: the header only when set, with its one unqualified child.
    WireTestContext writer;
    EXPECT_EQ(std::string::npos, writer.writeRecord(info, "NodeInfo").find("SOAP-ENV:Header"));
    struct SOAP_ENV__Header header;
    char guid[] = "{1234}";
    header.userData = guid;
    writer.soap()->header = &header;
    EXPECT_NE(
        std::string::npos,
        writer.writeRecord(info, "NodeInfo").find("<SOAP-ENV:Header><userData>{1234}</userData></SOAP-ENV:Header>"));
    writer.soap()->header = nullptr;
}

}  // namespace
