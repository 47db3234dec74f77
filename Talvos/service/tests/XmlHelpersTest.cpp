/*
 * Checks how CXmlStorage reads XML into a CConfigTree and writes it back. Nested Config elements
 * become child nodes, with the Name attribute as the child's name and the trimmed text as its
 * value. The loading tests parse literals and compare names and values one level at a time; the
 * saving tests write a tree, load the text into a new tree and compare the two. Each test builds
 * its own trees, so the tests do not depend on their order.
 */
#include "ShellTestSupport.h"

#include "DataTypes/CConfigTree.h"
#include "service/CXmlStorage.h"

#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace shelltest;

namespace {

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Lists one level only, without grandchildren. The pairs come in the container's order, which is
// by name and not by document position, so expected lists must be written sorted.
Pairs ChildrenOf(const CConfigTree& node) {
    Pairs out;
    for (const auto& [name, child] : node.GetChildren()) out.emplace_back(name, child->GetString());
    return out;
}

// Leaves out the argument that keeps repeated names, so loads through this helper merge them.
bool Load(CConfigTree& root, const std::string& text) { return CXmlStorage::LoadFromBuffer(root, text); }

TEST(CXmlStorageTest, ReadsNamesValuesAndNesting) {
    CConfigTree root;
    ASSERT_TRUE(Load(root, "<Config><Config Name=\"a\">1<Config Name=\"b\">2</Config></Config></Config>"));
    EXPECT_EQ(ChildrenOf(root), (Pairs{{L"a", L"1"}}));
    EXPECT_EQ(ChildrenOf(*root.GetChild(L"a")), (Pairs{{L"b", L"2"}}));
}

TEST(CXmlStorageTest, DuplicateNamesMergeIntoTheFirstChild) {
    CConfigTree root;
    ASSERT_TRUE(Load(root,
                     "<Config>"
                     "<Config Name=\"s\">first<Config Name=\"k\">1</Config></Config>"
                     "<Config Name=\"s\">second<Config Name=\"j\">2</Config><Config Name=\"k\">3</Config></Config>"
                     "</Config>"));
    ASSERT_EQ(root.GetChildren().size(), 1u);
    const CConfigTree* s = root.GetChild(L"s");
    EXPECT_EQ(s->GetString(), L"first");
    // The second s adds j, but its own value and its k=3 are dropped because s and k exist
    // already: what came first wins.
    EXPECT_EQ(ChildrenOf(*s), (Pairs{{L"j", L"2"}, {L"k", L"1"}}));

    // Loading into a tree that holds the name already merges the same way.
    ASSERT_TRUE(Load(root, "<Config><Config Name=\"s\">third<Config Name=\"m\">4</Config></Config></Config>"));
    // The pointer s was taken before the second load, so this also relies on merging into the
    // existing node and not replacing it.
    EXPECT_EQ(s->GetString(), L"first");
    EXPECT_EQ(ChildrenOf(*s), (Pairs{{L"j", L"2"}, {L"k", L"1"}, {L"m", L"4"}}));
}

TEST(CXmlStorageTest, RepeatedNamesCanBeKeptAsFurtherChildren) {
    const std::string text = "<Config>"
                             "<Config Name=\"s\">first<Config Name=\"k\">1</Config></Config>"
                             "<Config Name=\"s\">second<Config Name=\"k\">3</Config></Config>"
                             "</Config>";
    CConfigTree root;
    // The last argument true turns merging off, so both s elements become separate children.
    ASSERT_TRUE(CXmlStorage::LoadFromBuffer(root, text.data(), text.size(), true));
    ASSERT_EQ(root.GetChildren().size(), 2u);
    const auto range = root.GetChildren().equal_range(L"s");
    std::vector<std::wstring> values;
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second->GetString() + L"=" + it->second->GetChild(L"k")->GetString());
    // Equal names keep their document order, and each k stays under its own s: the second one
    // still reads 3.
    EXPECT_EQ(values, (std::vector<std::wstring>{L"first=1", L"second=3"}));
}

TEST(CXmlStorageTest, FormattingAndForeignElementsAreIgnored) {
    CConfigTree root;
    ASSERT_TRUE(Load(root, "<?xml version=\"1.0\"?>\n<!-- comment -->\n<Config>ignored root text\n"
                           "  <Config Name=\"  spaced  \">\n    value  \n    <Config Name=\"c\"> \t </Config>\n"
                           "    later text is ignored\n  </Config>\n"
                           "  <config Name=\"lower\">x<Config Name=\"inside\">y</Config></config>\n"
                           "  <Other Name=\"o\">z</Other>\n"
                           "  <Config Name=\"  \"><Config Name=\"lifted\">up</Config></Config>\n"
                           "  <Config><Config Name=\"unnamed\">u</Config></Config>\n"
                           "  <Config Name=\"cdata\"><![CDATA[ <raw> ]]></Config>\n"
                           "</Config>"));
    EXPECT_EQ(root.GetString(), L"");
    // The elements named config and Other vanish with everything inside them, so "inside" is
    // absent. A Config with a blank or missing name makes no node, but its children move up to the
    // parent, as "lifted" and "unnamed" show. CDATA is trimmed like other text.
    EXPECT_EQ(ChildrenOf(root),
              (Pairs{{L"cdata", L"<raw>"}, {L"lifted", L"up"}, {L"spaced", L"value"}, {L"unnamed", L"u"}}));
    // Only the text before the first child element counts as the value, and a value of nothing but
    // white space becomes empty.
    EXPECT_EQ(ChildrenOf(*root.GetChild(L"spaced")), (Pairs{{L"c", L""}}));
}

TEST(CXmlStorageTest, TheFirstTopLevelConfigElementIsRead) {
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"another root", "<Settings><Config Name=\"a\">1</Config></Settings>", false},
        {"a root differing in case", "<config><Config Name=\"a\">1</Config></config>", false},
        {"not XML", "Config Name=a", false},
        {"unclosed", "<Config><Config Name=\"a\">1</Config>", false},
        {"empty", "", false},
        {"an empty Config", "<Config/>", true},
    };
    for (const auto& c : cases) {
        CConfigTree root;
        EXPECT_EQ(Load(root, c.text), c.ok) << c.what;
        // A failed load must leave nothing behind: the unclosed text holds a complete a=1 before
        // the error, yet the tree stays empty. The empty Config has no children either, but its
        // load succeeds.
        EXPECT_TRUE(root.HasNoChildren()) << c.what;
    }
    // A null buffer is refused even with a nonzero length. The temporary tree lives until the end
    // of the full expression, so the reference stays valid during the call.
    EXPECT_FALSE(CXmlStorage::LoadFromBuffer(*std::make_unique<CConfigTree>(), nullptr, 4));
}

TEST(CXmlStorageTest, DocumentTypeDeclarationsAreRefused) {
    TempDir dir;
    WriteFile(dir / "secret.txt", "top secret");
    // The entity names a file that really exists, so the refusal cannot come from a missing file.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE Config [<!ENTITY x SYSTEM \"file://" +
                                 (dir / "secret.txt").string() +
                                 "\">]><Config><Config Name=\"a\">&x;</Config></Config>";
    const std::string internal = "<!DOCTYPE Config [<!ENTITY x \"expanded\">]>"
                                 "<Config><Config Name=\"a\">&x;</Config></Config>";
    // The entities nest: 10 letters, taken 7 times by b and 8 times by c, would expand to 560
    // characters.
    const std::string laughs =
        "<!DOCTYPE Config [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><Config><Config Name=\"a\">&c;</Config></Config>";
    // With no entity at all, the declaration alone must cause the refusal.
    const std::string plain = "<!DOCTYPE Config><Config><Config Name=\"a\">1</Config></Config>";
    for (const std::string* text : {&external, &internal, &laughs, &plain}) {
        CConfigTree root;
        EXPECT_FALSE(Load(root, *text)) << *text;
        EXPECT_TRUE(root.HasNoChildren()) << *text;
    }
}

TEST(CXmlStorageTest, RoundTripKeepsNamesValuesAndStructure) {
    // The root's value is not written, so the loaded root has an empty one and it is set by hand
    // before the trees are compared.
    CConfigTree root(L"the root's value does not travel");
    CConfigTree* section = root.AddChild(L"Section \u00e4\u4e2d", L"");
    section->AddChild(L"key", L"value with <, > & \" and '");
    section->AddChild(L"empty", L"");
    section->AddChild(L"deep", L"d")->AddChild(L"deeper", L"\U0001F600");
    root.AddChild(L"B", L"upper before lower");
    root.AddChild(L"control", L"bell\x07here");

    std::string text;
    ASSERT_TRUE(CXmlStorage::SaveToString(root, text));
    EXPECT_EQ(text.find('\0'), std::string::npos);

    CConfigTree back;
    ASSERT_TRUE(Load(back, text)) << text;
    EXPECT_EQ(back.GetString(), L"");
    // XML 1.0 cannot carry the control character U+0007, not even as a character reference, so it
    // comes back as U+FFFD. The next line restores it so that the comparison covers the rest of
    // the tree.
    EXPECT_EQ(back.GetChild(L"control")->GetString(), L"bell\xFFFDhere");
    back.GetChild(L"control")->SetString(L"bell\x07here");
    back.SetString(root.GetString());
    EXPECT_TRUE(back == root) << text;
}

// Characters that the markup or a reader's normalisation would change, in
// names (an attribute) and in values (text), each alone in a tree.
TEST(CXmlStorageTest, MarkupAndLineBreaksInNamesAndValuesTravel) {
    // XML parsers turn CR and CRLF into LF, and raw tabs and line breaks in attributes into
    // spaces, so these survive only if written as character references. "&amp; already" must come
    // back as it stands, not as a bare ampersand. None of the texts has outer white space, which
    // loading would trim.
    const std::wstring texts[] = {
        L"a & b",       L"<tag>",    L"x > y",        L"say \"hi\"",    L"it's",    L"tab\there",
        L"line\nbreak", L"cr\rhere", L"crlf\r\nhere", L"&amp; already", L"]]> end", L"\u00e4\u20ac\U0001F600",
        L"a  b   c",
    };
    for (const std::wstring& t : texts) {
        SCOPED_TRACE(WideToUtf8(t));
        CConfigTree root;
        root.AddChild(t, t)->AddChild(L"child " + t, t);
        root.AddChild(L"value", t);
        std::string text;
        ASSERT_TRUE(CXmlStorage::SaveToString(root, text));
        CConfigTree back;
        ASSERT_TRUE(Load(back, text)) << text;
        EXPECT_TRUE(back == root) << text;
    }
}

TEST(CXmlStorageTest, ValuesLoseTheirOuterWhiteSpace) {
    CConfigTree root;
    root.AddChild(L"blank", L"   ");
    root.AddChild(L"padded", L"  x  ");
    std::string text;
    ASSERT_TRUE(CXmlStorage::SaveToString(root, text));
    CConfigTree back;
    ASSERT_TRUE(Load(back, text));
    // A blank value and an empty one cannot be told apart after a round trip, so such trees do not
    // compare equal to their source.
    EXPECT_EQ(ChildrenOf(back), (Pairs{{L"blank", L""}, {L"padded", L"x"}}));
}

TEST(CXmlStorageTest, SoapStringsLiveInTheContext) {
    // The cleanup order matters: objects and data held by the context are released first, then the
    // context itself. The saved text belongs to it, so it must not be freed separately or used
    // after this pointer is gone.
    std::unique_ptr<struct soap, void (*)(struct soap*)> soap(soap_new(), [](struct soap* s) {
        soap_destroy(s);
        soap_end(s);
        soap_free(s);
    });
    ASSERT_TRUE(soap);
    CConfigTree root;
    root.AddChild(L"s")->AddChild(L"k", L"v");
    std::string expected;
    ASSERT_TRUE(CXmlStorage::SaveToString(root, expected));

    char* text = nullptr;
    int length = -1;
    ASSERT_TRUE(CXmlStorage::SaveToSoapString(soap.get(), root, text, length));
    ASSERT_NE(text, nullptr);
    // The length counts the bytes of the text without a terminator.
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(text, length), expected);

    CConfigTree back;
    ASSERT_TRUE(CXmlStorage::LoadFromBuffer(back, text, static_cast<size_t>(length)));
    EXPECT_TRUE(back == root);

    char* untouched = nullptr;
    int untouchedLength = 7;
    // Without a context the call fails and leaves both outputs as they were; the 7 is there to
    // show a write.
    EXPECT_FALSE(CXmlStorage::SaveToSoapString(nullptr, root, untouched, untouchedLength));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(untouchedLength, 7);
}

}  // namespace
