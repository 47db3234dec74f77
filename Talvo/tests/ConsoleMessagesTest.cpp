// The console's catalogue: every id the code uses has a text; unknown ids
// give nothing; the server's portable texts are shown readable.

#include "ConsoleHarness.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleMessages, EveryIdTheCodeUsesHasAText) {
    LoadTestCatalogue();
    // Some texts may need inserts, so an id fails only when its text is empty both without inserts
    // and with two.
    for (uint32_t id : ConsoleMessageIds())
        EXPECT_FALSE(FormatText(id).empty() && FormatText(id, {L"1", L"2"}).empty()) << "no text for " << id;
    EXPECT_TRUE(FormatText(1).empty());
    EXPECT_EQ(FormatText(7901, {L"SyncPort", L"0"}).find(L"SyncPort") != std::wstring::npos, true);
}

TEST(ConsoleMessages, PortableTextsAreRenderedAndOtherTextsStay) {
    LoadTestCatalogue();
    struct Case {
        const wchar_t* text;
        const wchar_t* shown;
    };
    // The number in brackets selects the catalogue text. The third case proves it: the quoted
    // words are replaced by the catalogue's "Software repository". A text without this form comes
    // back unchanged.
    const Case cases[] = {
        {L"\"No session was found.\";[1008]", L"No session was found."},
        {L"\"Server error\";[7019]", L"Server error"},
        {L"\"in the quotes\";[7175],%1=\"x\"", L"Software repository"},
        {L"plain text", L"plain text"},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslateText(c.text), c.shown) << c.text;
}

TEST(ConsoleMessages, AMissingOrMalformedCatalogueIsRefusedWithItsReason) {
    CTestTempDir dir;
    std::wstring error;
    EXPECT_FALSE(LoadConsoleMessages(dir.WPath("missing.txt"), error));
    EXPECT_FALSE(error.empty());
    // The first line is a valid record and the second is not, so one bad line is enough to refuse
    // the file.
    kvtest::WriteTextFile((dir / "bad.txt").string(), "7017=a\nnot a record\n");
    // Cleared so that the reason from the missing file cannot satisfy the check for the malformed
    // one.
    error.clear();
    EXPECT_FALSE(LoadConsoleMessages(dir.WPath("bad.txt"), error));
    EXPECT_FALSE(error.empty());
    LoadTestCatalogue();
}

}  // namespace
