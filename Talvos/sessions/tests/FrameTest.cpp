// The console operation frame's helpers that need no listener.

#include "sessions/ConsoleOperationFrame.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"
#include "service/tests/ShellTestSupport.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

namespace {

// The exceptions' texts come from the server's message table.
void LoadServerMessages() {
    GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE));
    SetExceptionLocalizer(&GetLocalizer());
}

class FrameMessages : public ::testing::Environment {
public:
    void SetUp() override { LoadServerMessages(); }
};
const auto* const kMessages = ::testing::AddGlobalTestEnvironment(new FrameMessages);

// Loaded again for each case: a server stopped by an earlier test of the
// program empties the table.
class FrameCase : public ::testing::Test {
protected:
    void SetUp() override { LoadServerMessages(); }
};
using FrameFileNames = FrameCase;
using FrameAttachments = FrameCase;
using FrameTexts = FrameCase;

struct SoapContext {
    SoapContext() : soap(KvSoapNewContext(SoapContextRole::Server)) {}
    ~SoapContext() { KvSoapFreeContext(soap); }
    struct soap* soap;
};

TEST_F(FrameFileNames, OnlyPlainNamesAreAccepted) {
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"report.xml", true},   {L"name with blanks.txt", true},
        {L"..hidden", true},     {L"", false},
        {L".", false},           {L"..", false},
        {L"../x", false},        {L"a/b", false},
        {L"/etc/passwd", false}, {L"..\\x", false},
        {L"C:\\x", false},       {L"dir\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(IsPlainFileName(c.name), c.plain);
        if (c.plain) {
            EXPECT_NO_THROW(RequirePlainFileName(c.name));
        } else {
            try {
                RequirePlainFileName(c.name);
                ADD_FAILURE() << "accepted";
            } catch (const CKvLocalizedException& e) {
                EXPECT_NE(std::wstring(e.twhat()).find(L"[7115]"), std::wstring::npos);
            }
        }
    }
}

TEST_F(FrameAttachments, AFileThatCannotBeOpenedIsMessage7115) {
    SoapContext context;
    xsd__base64Binary field{};
    try {
        AttachFileToReply(context.soap, field, L"/nonexistent/file.log");
        ADD_FAILURE() << "attached";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_NE(std::wstring(e.twhat()).find(L"/nonexistent/file.log"), std::wstring::npos);
    }
}

TEST_F(FrameAttachments, BytesAndDocumentsGoAsOctetStreamWithTheirOption) {
    SoapContext context;
    xsd__base64Binary field{};
    ASSERT_TRUE(AttachBytesToReply(context.soap, field, std::string("abc\0def", 7), "My Logfile"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field.__ptr), field.__size), std::string("abc\0def", 7));
    EXPECT_STREQ(field.type, "application/octet-stream");
    ASSERT_NE(field.options, nullptr);
    EXPECT_EQ(std::string(field.options + 4, 10), "My Logfile");

    CConfigTree document;
    document.AddChild(L"Item", L"Wert \u00e4");
    xsd__base64Binary tree{};
    ASSERT_TRUE(AttachDocumentToReply(context.soap, tree, document, "Children"));
    const std::string text(reinterpret_cast<char*>(tree.__ptr), tree.__size);
    EXPECT_NE(text.find("Name=\"Item\""), std::string::npos) << text;
    EXPECT_NE(text.find("Wert \xc3\xa4"), std::string::npos) << text;
    EXPECT_EQ(std::string(tree.options + 4, 8), "Children");
}

TEST_F(FrameTexts, WireTextsAreUtf8BothWays) {
    SoapContext context;
    EXPECT_EQ(WireText(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(WireText("M\xc3\xbcnchen"), L"M\u00fcnchen");
    EXPECT_STREQ(ReplyText(context.soap, L"\u00c4rger \u20ac"), "\xc3\x84rger \xe2\x82\xac");
}

}  // namespace
