#include "service/CKvLocalizer.h"
#include "service/CKvLocalizerParser.h"
#include "service/CKvMessage.h"
#include "service/CKvVekMessage.h"
#include "service/Md5Digest.h"
#include "service/MessageFileIdentity.h"

#include "corlibw/CKvLoggerConfiguration.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

CKvMessageRecord Record(uint32_t id, std::vector<std::wstring> params = {}) {
    CKvMessageRecord record;
    record.id = id;
    record.params = std::move(params);
    return record;
}

class CapturingMessage : public CKvVekMessage {
public:
    using CKvVekMessage::CKvVekMessage;
    void OnMessage(const std::wstring& text) override { messages.push_back(text); }
    void OnLevelMessage(int level, const std::wstring& text) override {
        levels.push_back(level);
        messages.push_back(text);
    }
    std::vector<std::wstring> messages;
    std::vector<int> levels;
};

class MessageFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvmessagesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::wstring Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return Utf8ToWide(path.string());
    }
    std::filesystem::path m_dir;
};

}  // namespace

TEST(CKvMessageParam, Texts) {
    struct Case {
        CKvMessageParam param;
        const wchar_t* text;
    };
    const Case cases[] = {
        {CKvMessageParam(static_cast<const wchar_t*>(nullptr)), L"Null"},
        {CKvMessageParam(L"text"), L"text"},
        {CKvMessageParam(std::wstring(L"wide")), L"wide"},
        {CKvMessageParam(int32_t(-1), 10), L"-1"},
        {CKvMessageParam(int32_t(-1), 16), L"ffffffff"},
        {CKvMessageParam(int32_t(INT32_MIN), 10), L"-2147483648"},
        {CKvMessageParam(uint32_t(4294967295u), 10), L"4294967295"},
        {CKvMessageParam(uint32_t(255), 16), L"ff"},
        {CKvMessageParam(uint32_t(5), 2), L"101"},
        {CKvMessageParam(int32_t(0), 10), L"0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.param.GetText(), c.text);
    EXPECT_THROW(CKvMessageParam(int32_t(1), 1), Exception);
    EXPECT_THROW(CKvMessageParam(uint32_t(1), 37), Exception);
}

TEST(CKvLocalizer, FormatLocalized) {
    CKvLocalizer table;
    table.AddMessage(12, L"Hello %1, %2%%");
    table.AddMessage(13, L"%3");
    table.AddMessage(14, L"ends in %");
    table.AddMessage(15, L"%x marks");
    table.AddMessage(16, L"");
    table.AddMessage(17, L"%1%1 and %0");
    table.AddMessage(18, L"only %2");
    table.AddMessage(19, L"tenth %10.");
    struct Case {
        uint32_t id;
        std::vector<std::wstring> params;
        bool ok;
        const wchar_t* out;
    };
    const std::vector<std::wstring> ten = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"X"};
    const Case cases[] = {
        {12, {L"A", L"B"}, true, L"Hello A, B%%"},
        {13, {L"A", L"B"}, false, L"Parsing failure: string 3 not available, message 13"},
        {14, {}, false, L"Parsing failure: string number expected, message id = 14"},
        {15, {L"A"}, false, L"Parsing failure: string number expected, message id = 15"},
        {16, {L"A"}, true, L""},
        {17, {L"x"}, true, L"xx and Parsing failure"},
        {18, {L"p", L"q", L"r"}, true, L"only q"},
        {19, ten, true, L"tenth X."},
        {99, {}, false, L"The message ID 99 couldn't be found."},
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        EXPECT_EQ(table.FormatLocalized(Record(c.id, c.params), out), c.ok) << c.id;
        EXPECT_EQ(out, c.out) << c.id;
    }
}

TEST(CKvLocalizer, BuildersGiveEmptyTextOnFailure) {
    CKvLocalizer table;
    table.AddMessage(12, L"Hello %1");
    CKvMessage message(&table);
    EXPECT_EQ(message.FormatText(12, L"you"), L"Hello you");
    EXPECT_EQ(message.FormatText(12), L"");  // %1 without a parameter
    EXPECT_EQ(message.FormatText(99), L"");  // unknown id
    EXPECT_EQ(message.FormatPortableText(99), L"");
    CKvMessage unbound;
    EXPECT_EQ(unbound.FormatText(12, L"you"), L"");
    EXPECT_EQ(unbound.FormatPortableText(12, L"you"), L"");
    EXPECT_EQ(unbound.LocalizeText(L"\"x\";[12]"), L"\"x\";[12]");
    // The localizer formats with itself; copies keep the binding.
    EXPECT_EQ(table.GetLocalizer(), &table);
    CKvMessage copy(message);  // NOLINT(performance-unnecessary-copy-initialization): tested
    EXPECT_EQ(copy.GetLocalizer(), &table);
}

TEST(CKvLocalizer, PortableForm) {
    CKvLocalizer table;
    table.AddMessage(23, L"The library %1 could not be loaded.");
    table.AddMessage(12, L"Hello %1 and %2");
    table.AddMessage(7, L"No parameters");
    CKvMessage message(&table);
    EXPECT_EQ(message.FormatPortableText(23, L"Netapi32.dll"),
              L"\"The library Netapi32.dll could not be loaded.\";[23],%1=\"Netapi32.dll\"");
    const std::wstring plain = message.FormatPortableText(7);
    EXPECT_EQ(plain, L"\"No parameters\";[7]");

    std::wstring out;
    EXPECT_TRUE(table.ParsePortable(plain, out));
    EXPECT_EQ(out, L"No parameters");
    EXPECT_TRUE(table.ParsePortable(message.FormatPortableText(12, L"A", L"B"), out));
    EXPECT_EQ(out, L"Hello A and B");
    // Blanks and "=" after the number are passed over; an empty parameter is fine.
    EXPECT_TRUE(table.ParsePortable(L"\"x\";[12],%1 = \"\",%2=\"B\"", out));
    EXPECT_EQ(out, L"Hello  and B");
}

TEST(CKvLocalizer, PortableFormEscapesQuotesAndBackslashes) {
    CKvLocalizer table;
    table.AddMessage(12, L"Say %1 in %2");
    CKvMessage message(&table);
    const std::wstring quote = L"\"hi\", %2=\"x\"";
    const std::wstring path = L"C:\\dir\\";
    const std::wstring portable = message.FormatPortableText(12, quote, path);
    EXPECT_EQ(
        portable,
        L"\"Say \\\"hi\\\", %2=\\\"x\\\" in C:\\\\dir\\\\\";[12],%1=\"\\\"hi\\\", %2=\\\"x\\\"\",%2=\"C:\\\\dir\\\\\"");
    std::wstring out;
    ASSERT_TRUE(table.ParsePortable(portable, out)) << out;
    EXPECT_EQ(out, L"Say " + quote + L" in " + path);
    // Texts without a quote or backslash are written as they are.
    EXPECT_EQ(message.FormatPortableText(12, L"a", L"b"), L"\"Say a in b\";[12],%1=\"a\",%2=\"b\"");
    // A backslash before any other character stands for itself.
    ASSERT_TRUE(table.ParsePortable(L"\"x\";[12],%1=\"a\\b\",%2=\"c\"", out));
    EXPECT_EQ(out, L"Say a\\b in c");
}

TEST(CKvLocalizer, ParsePortableFailures) {
    CKvLocalizer table;
    table.AddMessage(12, L"%1 %2");
    const std::wstring wrong = L"Parsing failure: Language independent text has wrong format. ";
    struct Case {
        const wchar_t* text;
        std::wstring message;
    };
    const Case cases[] = {
        {L"no quotes at all", wrong + L"Character = \""},
        {L"\"only one", wrong + L"Character = \""},
        {L"\"a\" no bracket", wrong + L"Character = [."},
        {L"\"a\";[", wrong + L"Character = [."},
        {L"\"a\";[12", wrong + L"Character = [."},
        {L"\"a\";[]x", wrong + L"Number expected"},
        {L"\"a\";[1x]", wrong + L"Characters in number"},
        {L"\"a\";[99999999999]", wrong + L"Characters in number"},
        {L"\"a\";[12],%x=\"p\"", L"Parsing failure: Percent must be followed by bumber. Characters in number"},
        {L"\"a\";[12],%1", L"Parsing failure: Abnormal string end"},
        {L"\"a\";[12],%1=", L"Parsing failure: Abrupt string end."},
        {L"\"a\";[12],%1=x\"", L"Parsing failure: \" not found."},
        {L"\"a\";[12],%1=\"p", L"Parsing failure: Second \" not found."},
        {L"\"a\";[12],%1=\"p\",%3=\"q\"", L"Parsing failure: String parameters not in order"},
        {L"\"a\";[12],%2=\"p\"", L"Parsing failure: String parameters not in order"},
        {L"\"a\";[13]", L"The message ID 13 couldn't be found."},
        {L"\"a\";[12],%1=\"p\"", L"Parsing failure: string 2 not available, message 12"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_FALSE(table.ParsePortable(c.text, out)) << c.text;
        EXPECT_EQ(out, c.message) << c.text;
    }
}

TEST(CKvLocalizer, LocalizeTextRendersWithTheReceiversTable) {
    CKvLocalizer sender, receiver;
    sender.AddMessage(40, L"File %1 is missing.");
    receiver.AddMessage(40, L"Datei %1 fehlt.");
    const std::wstring portable = CKvMessage(&sender).FormatPortableText(40, L"a.txt");
    CKvMessage reader(&receiver);
    EXPECT_EQ(reader.LocalizeText(portable), L"Datei a.txt fehlt.");
    EXPECT_EQ(reader.LocalizeText(L"plain words"), L"plain words");
    EXPECT_EQ(reader.LocalizeText(L"\"x\";[41]"), L"\"x\";[41]");  // unknown there
}

TEST(CKvMessage, ReportsReachTheirHooks) {
    CKvLocalizer table;
    table.AddMessage(1, L"one %1");
    CapturingMessage message(&table);
    message.CKvMessage::Report(1, L"a");
    message.ReportPortable(1, L"b");
    message.Report(KvLogWarning, 1, L"c");
    message.Report(KvLogCritical, 2);
    ASSERT_EQ(message.messages.size(), 4u);
    EXPECT_EQ(message.messages[0], L"one a");
    EXPECT_EQ(message.messages[1], L"\"one b\";[1],%1=\"b\"");
    EXPECT_EQ(message.messages[2], L"\"one c\";[1],%1=\"c\"");
    EXPECT_EQ(message.messages[3], L"");
    EXPECT_EQ(message.levels, (std::vector<int>{KvLogWarning, KvLogCritical}));
}

TEST_F(MessageFile, LoadsRecords) {
    const std::wstring path = Write("messages.txt", "\n"
                                                    "[TEXT][ONE], 1, \"First\"\n"
                                                    "[TEXT][TWO],2,\"Spans \n"
                                                    "two lines\"\n"
                                                    "[TEXT][QUOTE], 12 ,\"say \\\"hi\\\"\"\n"
                                                    "[TEXT][AGAIN], 1, \"Second text for one\"\n"
                                                    "junk before [TEXT]  [OPEN],3,\"no closing quote\n"
                                                    "[TEXT][EMPTYID],,\"zero\"\n");
    CKvLocalizer table;
    table.AddMessage(77, L"dropped by Load");
    ASSERT_TRUE(table.Load(path));
    const CKvLocalizer::Table expected = {
        {0, L"zero"}, {1, L"First"}, {2, L"Spans two lines"}, {3, L"no closing quote"}, {12, L"say \"hi\""},
    };
    EXPECT_EQ(table.GetTable(), expected);
}

TEST_F(MessageFile, MalformedRecordsFailTheLoad) {
    const char* bad[] = {
        "[TEXT][A],1\n",                           // shorter than 9 characters
        "[TEXT]A], 1, \"text\"\n",                 // no opening bracket
        "[TEXT][A 1, \"text\"\n",                  // no closing bracket
        "[TEXT][A] 1 \"text\" here\n",             // no comma
        "[TEXT][A], 1 \"text\" here\n",            // one comma
        "[TEXT][A], 1x, \"text\"\n",               // id not decimal
        "[TEXT][A], 1, no quote here\n",           // no quoted text
        "[TEXT][A], 1, \"an \"inner\" quote\"\n",  // unescaped quote
    };
    for (const char* content : bad) {
        const std::wstring path = Write("bad.txt", std::string("[TEXT][OK], 5, \"kept\"\n") + content);
        CKvLocalizer table;
        EXPECT_FALSE(table.Load(path)) << content;
    }
    // Text before the first tag must itself be a record.
    CKvLocalizer first;
    EXPECT_FALSE(first.Load(Write("lead.txt", "not a record line\n[TEXT][A], 1, \"text\"\n")));
    // Records before the failure stay.
    const std::wstring path = Write("partial.txt", "[TEXT][OK], 5, \"kept\"\n[TEXT][A], 1x, \"text\"\n");
    CKvLocalizer table;
    EXPECT_FALSE(table.Load(path));
    EXPECT_EQ(table.GetTable().count(5), 1u);

    EXPECT_FALSE(table.Load(Utf8ToWide((m_dir / "missing.txt").string())));
    EXPECT_TRUE(table.GetTable().empty());
}

TEST_F(MessageFile, IdentityCheck) {
    const std::string lines[] = {"[TEXT][A], 1, \"\xc3\xa4rger\"", "[TEXT][B], 2, \"two\""};
    const std::wstring lf = Write("lf.txt", lines[0] + "\n" + lines[1] + "\n");
    const std::wstring crlf = Write("crlf.txt", lines[0] + "\r\n" + lines[1]);
    std::string utf16 = "\xff\xfe";
    for (const std::string& line : lines) utf16 += WideToUtf16LE(Utf8ToWide(line)) + std::string("\n\0", 2);
    const std::wstring wide = Write("utf16.txt", utf16);

    CKvLocalizerParser parser;
    std::wstring identity;
    ASSERT_TRUE(parser.ComputeFileIdentity(lf, identity));
    EXPECT_EQ(identity.size(), 22u);
    // The digest is over the UTF-16LE code units of the lines, without line ends.
    std::string units;
    for (const std::string& line : lines) units += WideToUtf16LE(Utf8ToWide(line));
    std::wstring expected;
    HashNarrowString(units, expected);
    EXPECT_EQ(identity, expected);

    for (const std::wstring& same : {lf, crlf, wide}) EXPECT_TRUE(CKvLocalizer::CheckFile(same, {L"other", identity}));
    const std::wstring changed = Write("changed.txt", lines[0] + "\n[TEXT][B], 2, \"Two\"\n");
    EXPECT_FALSE(CKvLocalizer::CheckFile(changed, {identity}));
    EXPECT_FALSE(CKvLocalizer::CheckFile(Utf8ToWide((m_dir / "none").string()), {identity}));
    EXPECT_FALSE(CKvLocalizer::CheckFile(lf, {}));
}

TEST(ServerMessageFile, ParsesAndMatchesTheBuiltDigest) {
    CKvLocalizer table;
    ASSERT_TRUE(table.Load(Utf8ToWide(KV_MESSAGE_FILE)));
    EXPECT_TRUE(CKvLocalizer::CheckFile(Utf8ToWide(KV_MESSAGE_FILE), GetMessageFileDigests()));
    EXPECT_TRUE(CKvLocalizer::CheckFile(Utf8ToWide(KV_BUILT_MESSAGE_FILE), GetMessageFileDigests()));
    // Every text renders (no stray "%", no placeholder above %4).
    for (const auto& [id, text] : table.GetTable()) {
        std::wstring out;
        EXPECT_TRUE(table.FormatLocalized(Record(id, {L"p1", L"p2", L"p3", L"p4"}), out)) << id << ": " << out;
    }
    // Ids that the start-up, the exceptions and the tools of the server use.
    for (uint32_t id : {23u, 24u, 1001u, 1002u, 1003u, 1013u, 7115u, 7745u, 7755u, 7785u}) {
        EXPECT_EQ(table.GetTable().count(id), 1u) << id;
        std::wstring text;
        CKvMessageRecord record = Record(id, {L"p1", L"p2", L"p3", L"p4"});
        EXPECT_TRUE(table.FormatLocalized(record, text)) << id << ": " << text;
    }
}
