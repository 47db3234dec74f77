/*
 * Tests the XML layer from the event parser up to the configuration store. Recorder turns parser
 * callbacks into lines of text, so expected event sequences can be compared as plain vectors. The
 * tree tests save documents, check their exact bytes and parse them again, while the configuration
 * tests do the same with sections, keys and values. Files live in the temporary directory of the
 * shared fixture, and the damaged ones check that parsing fails with an exception and loading with
 * false.
 */
#include "TempDirTest.h"
#include "corlibw/BasicXMLParser.h"
#include "corlibw/BasicXmlConfig.h"
#include "corlibw/BasicXmlElement.h"
#include "corlibw/BasicXmlTree.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes every event as one line of text.
class Recorder : public BasicXMLParser {
public:
    std::vector<std::wstring> events;

protected:
    // The extra text comes as a pointer so that an event without a value differs from one whose
    // value is empty, which prints as "[]".
    void Add(const wchar_t* kind, int depth, const std::wstring& name, const std::wstring* extra = nullptr) {
        std::wstring e = std::wstring(kind) + L" " + std::to_wstring(depth) + L" " + name;
        if (extra) e += L" [" + *extra + L"]";
        events.push_back(e);
    }
    void onElement(int depth, const std::wstring& name) override { Add(L"element", depth, name); }
    void onBranch(int depth, const std::wstring& name) override { Add(L"branch", depth, name); }
    void onAttribute(int depth, const std::wstring& name, const std::wstring& value) override {
        Add(L"attr", depth, name, &value);
    }
    void onElementContents(int depth, const std::wstring& name, const std::wstring& contents) override {
        Add(L"text", depth, name, &contents);
    }
    void onEndBranch(int depth, const std::wstring& name) override { Add(L"/branch", depth, name); }
    void onEndElement(int depth, const std::wstring& name) override { Add(L"/element", depth, name); }
};

// Parses the whole buffer with a fresh Recorder; an exception from the parser passes through to
// the calling test.
std::vector<std::wstring> Events(const std::string& xml) {
    Recorder r;
    r.parseBuffer(xml.data(), xml.size());
    return r.events;
}

using XmlFiles = KvTempDirTest;

using BasicXMLParserTest = XmlFiles;
using BasicXmlTreeTest = XmlFiles;
using BasicXmlConfigTest = XmlFiles;

}  // namespace

TEST(BasicXMLParserEvents, BranchesLeavesAttributesAndContents) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<GroupNode ID=\"0\" NodeName=\"a &amp; &lt;b&gt; &quot;c&quot;\">\n"
                            "  <Config>root value\n"
                            "    <Config Name=\"x\">  1 &#x20AC; </Config>\n"
                            "    <Config Name=\"empty\"/>\n"
                            "  </Config>\n"
                            "  <ComputerNode ID=\"7\"><![CDATA[<raw>]]></ComputerNode>\n"
                            "  <Blank> </Blank>\n"
                            "</GroupNode>\n";
    // An element with child elements is a branch, one without is a plain element. The parser can't
    // tell which until it meets a child or the end tag, so the start event has to be held back
    // until then. A branch's own text is joined from the pieces around its children and given just
    // before its end event, which is why the text of the outer Config follows both inner ones.
    const std::vector<std::wstring> expected = {
        L"branch 0 GroupNode",
        L"attr 0 ID [0]",
        L"attr 0 NodeName [a & <b> \"c\"]",
        L"branch 1 Config",
        L"element 2 Config",
        L"attr 2 Name [x]",
        L"text 2 Config [  1 \u20ac ]",
        L"/element 2 Config",
        L"element 2 Config",
        L"attr 2 Name [empty]",
        L"/element 2 Config",
        L"text 1 Config [root value\n    \n    \n  ]",  // a branch's own text, when not only blanks
        L"/branch 1 Config",
        L"element 1 ComputerNode",
        L"attr 1 ID [7]",
        L"text 1 ComputerNode [<raw>]",
        L"/element 1 ComputerNode",
        L"element 1 Blank",
        L"text 1 Blank [ ]",  // a leaf's text is given as it stands
        L"/element 1 Blank",
        L"/branch 0 GroupNode",  // the blanks between the root's children are not
    };
    EXPECT_EQ(Events(xml), expected);
}

TEST(BasicXMLParserEvents, MalformedDocumentsThrow) {
    // The rows cover empty input, a missing and a mismatched end tag, a second root, an undefined
    // entity, a repeated attribute, text without an element, and a control character that XML 1.0
    // forbids.
    const char* const documents[] = {
        "", "<a>", "<a></b>", "<a/><b/>", "<a>&unknown;</a>", "<a x=\"1\" x=\"2\"/>", "text only", "<a>\x01</a>",
    };
    for (const char* doc : documents) {
        Recorder r;
        try {
            r.parseBuffer(doc, std::strlen(doc));
            ADD_FAILURE() << "accepted: " << doc;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), EBADMSG) << doc;
            // The message must give a line, so that a user can find the spot in a damaged file.
            EXPECT_NE(std::string(e.what()).find("line"), std::string::npos) << e.what();
        }
    }
}

TEST(BasicXMLParserEvents, DoctypeIsRefusedBeforeAnyEntityIsUsed) {
    const char* const documents[] = {
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY x0 \"xx\"><!ENTITY x1 \"&x0;&x0;&x0;&x0;\">]><a>&x1;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<!DOCTYPE a [<!ENTITY s SYSTEM \"file:///etc/hostname\">]><a>&s;</a>",
    };
    for (const char* doc : documents) {
        Recorder r;
        try {
            r.parseBuffer(doc, std::strlen(doc));
            ADD_FAILURE() << "accepted: " << doc;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), EBADMSG);
            EXPECT_NE(std::string(e.what()).find("DOCTYPE"), std::string::npos) << e.what();
        }
        // No event at all means that the refusal came before the root element was reported, in the
        // row that declares no entity as well.
        EXPECT_TRUE(r.events.empty()) << doc;
    }
}

TEST(BasicXMLParserEvents, ACallbackFailureReachesTheCallerUnchanged) {
    // Overrides a single callback and leaves the others to the base class.
    struct Refuser : BasicXMLParser {
        int seen = 0;
        void onElement(int depth, const std::wstring& name) override {
            ++seen;
            if (name == L"bad") throw std::runtime_error("refused at depth " + std::to_string(depth));
        }
    } parser;
    const std::string xml = "<r><ok/><bad/><never/></r>";
    try {
        parser.parseBuffer(xml.data(), xml.size());
        FAIL();
    } catch (const std::runtime_error& e) {
        // The original type and text arrive, not a parser Exception wrapped around them. The depth
        // is 1 because the root sits at 0.
        EXPECT_STREQ(e.what(), "refused at depth 1");
    }
    // Counts ok and bad: the root is a branch and goes to onBranch, and parsing stops before the
    // third child.
    EXPECT_EQ(parser.seen, 2);
}

TEST_F(BasicXMLParserTest, ParsesFilesAndByteRanges) {
    const std::string doc = "<EventQueue>\n  <Event><msg>hi</msg></Event>\n</EventQueue>\n";
    const std::string trailer = "<Hash Value=\"abc\">\n</Hash>\n";
    Put("Nodes.xml", doc + trailer);
    Recorder whole;
    EXPECT_THROW(whole.parse(Path("Nodes.xml")), Exception);  // the trailer is a second root

    Recorder part;
    // The range is an offset and a length. It ends just before the trailer, so the same file that
    // failed as a whole now has one root.
    part.parse(Path("Nodes.xml"), 0, doc.size());
    ASSERT_FALSE(part.events.empty());
    EXPECT_EQ(part.events.back(), L"/branch 0 EventQueue");
    EXPECT_NE(std::find(part.events.begin(), part.events.end(), L"text 2 msg [hi]"), part.events.end());

    Put("big.xml", doc);
    Recorder fromOffset;
    Put("prefixed.xml", "JUNK" + doc);
    // Starts behind the four bytes of "JUNK". A length beyond the end of the file means reading up
    // to its end.
    fromOffset.parse(Path("prefixed.xml"), 4, UINT64_MAX);
    Recorder plain;
    plain.parse(Path("big.xml"));
    EXPECT_EQ(fromOffset.events, plain.events);

    Recorder missing;
    try {
        missing.parse(Path("missing.xml"));
        FAIL();
    } catch (const Exception& e) {
        // A file that can't be opened reports the system's error number, which lets callers tell
        // it from a malformed one, reported as EBADMSG.
        EXPECT_EQ(e.code(), ENOENT);
    }
}

TEST_F(BasicXMLParserTest, LargeDocumentsStreamAcrossBuffers) {
    std::string doc = "<ServerTasks>\n";
    // Makes a document of over a megabyte, so tags and texts are likely to fall across the
    // boundaries of the read buffer.
    for (int i = 0; i < 20000; ++i)
        doc += "  <ServerTask><TaskName>task " + std::to_string(i) + "</TaskName></ServerTask>\n";
    doc += "</ServerTasks>\n";
    Put("tasks.xml", doc);
    struct Counter : BasicXMLParser {
        int names = 0;
        int ends = 0;
        void onElementContents(int depth, const std::wstring& name, const std::wstring& text) override {
            // The counter is also the number expected next. If a text were split, lost or out of
            // order, say at task 7, names would stay at 7 from there on and the final check would
            // fail.
            if (depth == 2 && name == L"TaskName" && text == L"task " + std::to_wstring(names)) ++names;
        }
        // Depth 1 picks the ServerTask elements and leaves out the root; the comparison adds 0 or
        // 1.
        void onEndBranch(int depth, const std::wstring&) override { ends += depth == 1; }
    } counter;
    counter.parse(Path("tasks.xml"));
    EXPECT_EQ(counter.names, 20000);
    EXPECT_EQ(counter.ends, 20000);
}

TEST_F(BasicXmlTreeTest, SavedTreesHaveTheirLayoutAndReadBackExactly) {
    BasicXmlTree tree(L"EventQueue");
    BasicXmlElement& event = tree.getRoot().addChild(L"Event");
    event.addChild(L"eventId").setContents(L"-1");
    // The carriage return has to be written as a character reference, since an XML reader turns a
    // bare "\\r\\n" into "\\n" and the text would not read back the same.
    event.addChild(L"msg").setContents(L"a & b < c > d \"e\" 'f'\r\nnext\tline");
    event.addChild(L"p1");  // empty text: an empty-element tag
    // The literal is split because "e" is a hex digit and would otherwise become part of the \\x07
    // escape.
    event.addChild(L"p2").setContents(L"bell\x07"
                                      L"end");
    BasicXmlElement& withAttrs = tree.getRoot().addChild(L"Config");
    withAttrs.setAttribute(L"Name", L"q\"uote & <tab>\t\nnl");
    withAttrs.setAttribute(L"Name", L"replaced");  // same name: value replaced in place
    withAttrs.setAttribute(L"Other", L"\u00e4\U0001F600");
    withAttrs.setContents(L"value");
    withAttrs.addChild(L"Config").setContents(L"child");

    BasicXMLParser::save(tree, Path("EventQueue.xml"));
    // The bell character can't appear in XML 1.0 even as a reference, so the replacement character
    // U+FFFD, bytes EF BF BD, takes its place. An element that has both text and children keeps
    // its text right behind the start tag. Quotes stay plain in text.
    EXPECT_EQ(Get("EventQueue.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<EventQueue>\n"
                                     "  <Event>\n"
                                     "    <eventId>-1</eventId>\n"
                                     "    <msg>a &amp; b &lt; c &gt; d \"e\" 'f'&#13;\nnext\tline</msg>\n"
                                     "    <p1/>\n"
                                     "    <p2>bell\xEF\xBF\xBD"
                                     "end</p2>\n"
                                     "  </Event>\n"
                                     "  <Config Name=\"replaced\" Other=\"\xC3\xA4\xF0\x9F\x98\x80\">value\n"
                                     "    <Config>child</Config>\n"
                                     "  </Config>\n"
                                     "</EventQueue>\n");

    Recorder r;
    r.parse(Path("EventQueue.xml"));
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), L"text 2 msg [a & b < c > d \"e\" 'f'\r\nnext\tline]"),
              r.events.end());
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), L"attr 1 Other [\u00e4\U0001F600]"), r.events.end());

    BasicXmlTree attrs(L"r");
    // Unlike in text, a tab or line break inside an attribute would be read back as a space, so
    // these must be written as references to survive.
    attrs.getRoot().setAttribute(L"a", L"q\"uote & <tab>\t\nnl\r");
    BasicXMLParser::save(attrs, Path("attrs.xml"));
    Recorder ra;
    ra.parse(Path("attrs.xml"));
    // Index 0 holds the start of the root element, so the first attribute is at 1.
    EXPECT_EQ(ra.events[1], L"attr 0 a [q\"uote & <tab>\t\nnl\r]");
}

TEST_F(BasicXmlTreeTest, NamesThatAreNoXmlNamesAreRefused) {
    const wchar_t* const bad[] = {L"", L"1st", L"has space", L"a<b", L"-x"};
    for (const wchar_t* name : bad) {
        BasicXmlTree tree(L"root");
        // The tree accepts the bad name without complaint; it is checked when the tree is turned
        // into text, by save and toXml alike.
        tree.getRoot().addChild(name);
        EXPECT_THROW(BasicXMLParser::save(tree, Path("bad.xml")), Exception) << name;
        BasicXmlTree attr(L"root");
        attr.getRoot().setAttribute(name, L"v");
        EXPECT_THROW(attr.toXml(), Exception) << name;
    }
    // A refused save must leave no file behind, neither empty nor partly written.
    EXPECT_FALSE(fs::exists(N("bad.xml")));
    // Colon, hyphen, dot, underscore, digits and non-ASCII letters are the borderline cases that
    // stay legal after the first character.
    BasicXmlTree ok(L"a:b-c.d_\u00e4");
    EXPECT_NO_THROW(ok.toXml());
}

TEST_F(BasicXmlConfigTest, RoundTripsSectionsKeysAndValues) {
    BasicXmlConfig cfg(Path("vek.conf"), true);  // missing file: empty store
    EXPECT_TRUE(cfg.empty());
    cfg.manual_set(L"communication", L"ip", L"0.0.0.0");
    // The form with a subsection joins the two names with a dot, so this value lands in
    // "server.communication", the section name looked for in the saved file below.
    cfg.manual_set(L"server", L"communication", L"port", L"7000");
    cfg.manual_set(L"server.general", L"guid", L"");
    cfg.manual_set(L"general", L"log_format_string", L"[%date%,%time%] %loglevel% %logstring%\\n");
    cfg.manual_set(L"text", L"spaces", L"  two sides  ");
    cfg.manual_set(L"text", L"markup", L"<a href=\"x\">&amp;</a> 'q'");
    cfg.manual_set(L"text", L"lines", L"one\r\ntwo\nthree");
    cfg.manual_set(L"text", L"unicode", L"\u00c4\u20ac\U0001F600");
    cfg.manual_set(L"sec & <name>", L"key \"q\"", L"v");
    // A section without keys has no value that could carry it, so it has to be written as an
    // element of its own to be found again.
    cfg.add_section(L"empty");
    cfg.saveToFile();

    // The values are read straight after construction, so the true argument makes the constructor
    // load the file.
    BasicXmlConfig back(Path("vek.conf"), true);
    EXPECT_EQ(back.get_section_names(), cfg.get_section_names());
    for (const auto& section : cfg.get_section_names()) {
        EXPECT_EQ(back.get_key_names(section), cfg.get_key_names(section)) << section;
        for (const auto& key : cfg.get_key_names(section))
            EXPECT_EQ(back.find_value(section, key), cfg.find_value(section, key)) << section << "/" << key;
    }
    EXPECT_EQ(back.find_value(L"server", L"communication", L"port"), L"7000");

    // Saving what was loaded gives the same file.
    const std::string first = Get("vek.conf");
    back.saveToFile();
    // Equal bytes mean that loading keeps the order of sections and keys, and that repeated saves
    // don't pile up blanks or escapes.
    EXPECT_EQ(Get("vek.conf"), first);
    EXPECT_NE(first.find("<Config Name=\"server.communication\">"), std::string::npos) << first;
}

TEST_F(BasicXmlConfigTest, ReadsTheLayoutAndNestedSubsections) {
    const std::string xml = "<?xml version=\"1.0\"?>\n"
                            "<Config>\n"
                            "  <!-- hand-written -->\n"
                            "  <Config Name=\"server\">\n"
                            "    <Config Name=\"updatejob_delay\">10</Config>\n"
                            "    <Config Name=\"communication\">\n"
                            "      <Config Name=\"port\">7000</Config>\n"
                            "    </Config>\n"
                            "  </Config>\n"
                            "  <Config Name=\"soap\">\n"
                            "    <Config Name=\"use_ssl\">true</Config>\n"
                            "    <Config Name=\"USE_SSL\">shadowed</Config>\n"
                            "    <Ignored>x</Ignored>\n"
                            "  </Config>\n"
                            "  <Config Name=\"none\"/>\n"
                            "</Config>\n";
    BasicXmlConfig cfg;
    ASSERT_TRUE(cfg.fromXml(xml));
    // Below a section, a Config with Config children becomes a subsection named with its parent
    // and a dot, and one with mere text becomes a key. A top-level Config is a section even when
    // empty, as "none" shows. The names come in document order.
    EXPECT_EQ(cfg.get_section_names(),
              (std::vector<std::wstring>{L"server", L"server.communication", L"soap", L"none"}));
    EXPECT_EQ(cfg.find_value(L"server", L"updatejob_delay"), L"10");
    EXPECT_EQ(cfg.find_value(L"server.communication", L"port"), L"7000");
    // Key names match without regard to case, so USE_SSL repeats use_ssl and the first value wins.
    // With the Ignored element skipped for its tag name, one key remains.
    EXPECT_EQ(cfg.find_value(L"soap", L"use_ssl"), L"true");
    EXPECT_EQ(cfg.get_key_names(L"soap").size(), 1u);
}

TEST_F(BasicXmlConfigTest, BadFilesGiveAnEmptyStoreAndAreKeptAside) {
    struct Case {
        const char* name;
        const char* bytes;
    };
    // The rows fail for different reasons: broken markup, no markup, well-formed XML under the
    // wrong root name, and documents that carry a DOCTYPE, including one whose nested entities
    // would multiply to 3 * 10 * 10 * 10 = 3000 characters.
    const Case cases[] = {
        {"truncated", "<Config><Config Name=\"a\"><Config Name=\"k\">v</Config>"},
        {"notxml", "port=7000\n"},
        {"otherroot", "<Settings><Config Name=\"a\"/></Settings>"},
        {"doctype", "<!DOCTYPE Config [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                    "<Config><Config Name=\"a\"><Config Name=\"k\">&e;</Config></Config></Config>"},
        {"laughs", "<!DOCTYPE Config [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><Config><Config Name=\"s\">"
                   "<Config Name=\"k\">&c;&c;&c;</Config></Config></Config>"},
    };
    for (const auto& c : cases) {
        Put(c.name, c.bytes);
        BasicXmlConfig cfg;
        // Put in beforehand to show that a failed load empties the store and doesn't leave old
        // values mixed with defaults.
        cfg.manual_set(L"stale", L"k", L"v");
        EXPECT_FALSE(cfg.loadFromFile(Path(c.name))) << c.name;
        EXPECT_TRUE(cfg.empty()) << c.name;
        // The damaged content is kept byte for byte under the same name with ".bad" added, which
        // leaves the original name free for a new file.
        EXPECT_EQ(Get(std::string(c.name) + ".bad"), c.bytes) << c.name;
        // The caller's defaults can be saved without losing the damaged file.
        cfg.manual_set(L"communication", L"proxy_use_auth", L"true");
        // The failed load still bound the store to this path, so saving needs no file name.
        cfg.saveToFile();
        EXPECT_EQ(BasicXmlConfig(Path(c.name)).find_value(L"communication", L"proxy_use_auth"), L"true");
    }
    BasicXmlConfig missing;
    // An absent file also returns false, but there is nothing to set aside, so no ".bad" file may
    // appear.
    EXPECT_FALSE(missing.loadFromFile(Path("absent.conf")));
    EXPECT_FALSE(fs::exists(N("absent.conf.bad")));
    BasicXmlConfig unbound(L"", false);
    EXPECT_THROW(unbound.saveToFile(), Exception);
    // Saving doesn't create missing parent directories; it throws, so the caller learns that
    // nothing was stored.
    BasicXmlConfig noDir(Path("no/dir/vek.conf"), false);
    EXPECT_THROW(noDir.saveToFile(), Exception);
}
