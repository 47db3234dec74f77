// Value types on the wire: truth values, 32-bit numbers and times, texts (empty, absent,
// non-ASCII, escaped) and inline binary blocks.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ValueTypes, BooleansReadTheTwoSymbolsAndTheNumbersOneAndZero) {
    const struct {
        const char *text;
        int error;
        bool value;
    } cases[] = {
        {"true", SOAP_OK, true}, {"false", SOAP_OK, false}, {"1", SOAP_OK, true},     {"0", SOAP_OK, false},
        {"2", SOAP_TYPE, false}, {"yes", SOAP_TYPE, false}, {"-1", SOAP_TYPE, false},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        CSoapUserAccount account;
        const std::string body = std::string("<a><mbDisabled>") + c.text + "</mbDisabled></a>";
        ASSERT_EQ(c.error, wire.readRecord(wireEnvelope(body), account, "a")) << c.text;
        if (c.error == SOAP_OK) {
            EXPECT_EQ(c.value, account.mbDisabled) << c.text;
        }
    }
    WireTestContext wire;
    CSoapUserAccount account;
    account.mbDisabled = true;
    EXPECT_NE(std::string::npos, wire.writeRecord(account, "a").find("<mbDisabled>true</mbDisabled>"));
}

// Numbers typed as longs, unsigned longs and times are 32-bit; an ISO date is no time.
TEST(ValueTypes, NumbersAndTimesAre32Bit) {
    const struct {
        const char *field;  // in CSoapReportTemplateData or LogFile
        const char *text;
        int error;
    } cases[] = {
        {"StartTime", "2147483647", SOAP_OK},  // xsd:long
        {"StartTime", "-2147483648", SOAP_OK},   {"StartTime", "4294967296", SOAP_TYPE},
        {"StartTime", "2147483648", SOAP_TYPE},  {"Timeframe", "4294967295", SOAP_OK},  // xsd:unsignedLong
        {"Timeframe", "-1", SOAP_TYPE},          {"Timeframe", "4294967296", SOAP_TYPE},
        {"TemplateID", "2147483648", SOAP_TYPE},  // xsd:int
        {"TemplateID", "12ab", SOAP_TYPE},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        CSoapReportTemplateData data;
        const std::string body = std::string("<d><") + c.field + ">" + c.text + "</" + c.field + "></d>";
        EXPECT_EQ(c.error, wire.readRecord(wireEnvelope(body), data, "d")) << c.field << " " << c.text;
    }

    const struct {
        const char *text;
        int error;
        int seconds;
    } times[] = {
        {"0", SOAP_OK, 0},
        {"-1", SOAP_OK, -1},
        {"1700000000", SOAP_OK, 1700000000},
        {"1970-01-01T00:00:00Z", SOAP_TYPE, 0},
        {"2024-01-01T00:00:00Z", SOAP_TYPE, 0},
        {"2147483648", SOAP_TYPE, 0},
    };
    for (const auto &t : times) {
        WireTestContext wire;
        LogFile file;
        const std::string body = std::string("<f><date>") + t.text + "</date></f>";
        const int error = wire.readRecord(wireEnvelope(body), file, "f");
        EXPECT_EQ(t.error, error) << t.text;
        if (t.error == SOAP_OK) {
            EXPECT_EQ(t.seconds, file.date) << t.text;
        }
    }
}

TEST(ValueTypes, UnsignedValuesUseTheirWholeRange) {
    WireTestContext wire;
    CAddRemoveNodeInfo info;
    info.nodeID = 4294967295u;
    const std::string message = wire.writeRecord(info, "i");
    EXPECT_NE(std::string::npos, message.find("<nodeID>4294967295</nodeID>")) << message;
    CAddRemoveNodeInfo back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "i"));
    EXPECT_EQ(4294967295u, back.nodeID);

    LogFile file;
    file.date = -1;
    file.size = 4294967295u;
    const std::string written = wireBody(wire.writeRecord(file, "f"));
    EXPECT_NE(std::string::npos, written.find("<size>4294967295</size><date>-1</date>")) << written;
}

TEST(ValueTypes, TextsTravelAsUtf8WithEscapesAndWhitespaceKept) {
    WireTestContext wire;
    CSoapStringNodeIDAndError record;
    record.mcNodeIDAndError.ulNewNodeID = 3;
    char text[] = " Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC <&> ";
    record.mszString = text;
    const std::string message = wire.writeRecord(record, "r");
    EXPECT_NE(std::string::npos, message.find("<mszString> Gr\xC3\xBC\xC3\x9F"
                                              "e \xE2\x82\xAC &lt;&amp;&gt; </mszString>"))
        << message;

    CSoapStringNodeIDAndError back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "r"));
    ASSERT_NE(nullptr, back.mszString);
    EXPECT_STREQ(text, back.mszString);
    EXPECT_EQ(3u, back.mcNodeIDAndError.ulNewNodeID);
}

// An optional text: absent is written as nothing and read as absent; empty is an element
// with empty content and read as empty; xsi:nil reads as absent.
TEST(ValueTypes, OptionalTextKeepsAbsentApartFromEmpty) {
    WireTestContext wire;
    CSoapStringNodeIDAndError record;
    record.mszString = nullptr;
    EXPECT_EQ("<r><mcNodeIDAndError><ulNewNodeID>0</ulNewNodeID><ulErrorCode>0</ulErrorCode></mcNodeIDAndError></r>",
              wireBody(wire.writeRecord(record, "r")));

    char empty[] = "";
    record.mszString = empty;
    const std::string withEmpty = wire.writeRecord(record, "r");
    EXPECT_NE(std::string::npos, withEmpty.find("<mszString/>")) << withEmpty;

    const struct {
        const char *content;
        const char *expected;  // nullptr: absent
    } cases[] = {
        {"", nullptr},
        {"<mszString/>", ""},
        {"<mszString></mszString>", ""},
        {"<mszString xsi:nil=\"true\"/>", nullptr},
        {"<mszString>x</mszString>", "x"},
    };
    for (const auto &c : cases) {
        CSoapStringNodeIDAndError back;
        const std::string body = std::string("<r>") + c.content + "</r>";
        ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope(body), back, "r")) << c.content;
        if (c.expected) {
            ASSERT_NE(nullptr, back.mszString) << c.content;
            EXPECT_STREQ(c.expected, back.mszString);
        } else {
            EXPECT_EQ(nullptr, back.mszString) << c.content;
        }
    }
}

TEST(ValueTypes, BinaryWithoutAttachmentTravelsInlineAsBase64) {
    WireTestContext wire;
    unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CBinaryRet ret;
    ret.mcData.__ptr = bytes;
    ret.mcData.__size = sizeof bytes;
    ret.mulError = 2;
    const std::string message = wire.writeRecord(ret, "CBinaryRet");
    EXPECT_EQ("<CBinaryRet><mcData>AAECAwQFBgcICQ==</mcData><mulError>2</mulError>"
              "<mbTerminate>false</mbTerminate></CBinaryRet>",
              wireBody(message));

    CBinaryRet back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CBinaryRet"));
    ASSERT_EQ(10, back.mcData.__size);
    EXPECT_EQ(0, std::memcmp(bytes, back.mcData.__ptr, sizeof bytes));
    EXPECT_EQ(nullptr, back.mcData.id);
    EXPECT_EQ(nullptr, back.mcData.type);
    EXPECT_EQ(2u, back.mulError);
}

}  // namespace
