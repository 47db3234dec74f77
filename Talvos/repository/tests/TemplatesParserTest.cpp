/*
 * Tests the reading of a package's XML template into a CProductTemplate. ParseTemplate writes the
 * XML to a file and constructs a TemplatesParser, whose constructor does the whole parse and fills
 * the result passed to it. An exception becomes a message id and a text in Parsed, so the tests
 * compare plain values. Config supplies the frame around a parameter for the cases that need just
 * one section.
 */
#include "repository/TemplatesParser.h"

#include "RepositoryTestSupport.h"

using namespace repotest;

namespace {

// Only 0 means that the template was read. A failure can also be -1, which is what XML that is not
// well-formed and a DOCTYPE give.
struct Parsed {
    long failure = 0;   // message id, 0 when the template was read
    std::wstring text;  // the error's text
    CProductTemplate result;
};

Parsed ParseTemplate(const TempDir& dir, const std::string& xml, bool profilesOff = false) {
    UseServerMessages();
    const fs::path path = dir.path() / "template.xml";
    WriteFile(path, xml);
    Parsed parsed;
    try {
        // The object itself is not needed afterwards, since parsing is over when the constructor
        // returns.
        TemplatesParser parser(Utf8ToWide(path.string()), parsed.result, profilesOff);
    } catch (const Exception& e) {
        parsed.failure = MessageIdOf(e);
        parsed.text = e.text();
    }
    return parsed;
}

// The attributes follow "<section" directly, so a caller's own text must begin with a space, as in
// " name=\"a\"".
std::string Config(const std::string& parameters,
                   const std::string& sectionAttributes = " name=\"Net\" label=\"Network\"") {
    return "<template><config><section" + sectionAttributes + ">" + parameters + "</section></config></template>";
}

// The bounds are checked by at(), so a template that yields no section or parameter raises an
// exception instead of reading past the end.
const ConfigurationParameterRecord& FirstParameter(const Parsed& parsed) {
    return parsed.result.config.sections.at(0).parameters.at(0);
}

}  // namespace

TEST(TemplatesParser, ParameterAttributes) {
    TempDir dir;
    // The pattern a parameter of type U receives when it brings no validation of its own.
    const std::wstring url = L"^[Hh][Tt][Tt][Pp][Ss]?://([_a-zA-Z][_a-zA-Z0-9\\-]*([\\.][_a-zA-Z0-9\\-]+)*|"
                             L"[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})(:[0-9]+)?$";
    // Type letters count in either case, and no type gives 0. A validation attribute wins over the
    // pattern of the type, whether it stands before or after it. Flags become 0 for "RO" and "ro"
    // but stay 1 for the mixed "Ro". An absent min or max reads as 0xFFFFFFFF, while text that is
    // no number, such as "abc", reads as 0.
    const struct {
        const char* parameter;
        int32_t type;
        std::wstring validation;
        int32_t flags;
        uint32_t min;
        uint32_t max;
    } cases[] = {
        {"<parameter name=\"Url\" type=\"u\"/>", 9, url, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"Url\" type=\"U\" validation=\"^x$\"/>", 9, L"^x$", 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"Url\" validation=\"^y$\" type=\"U\"/>", 9, L"^y$", 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"Ip\" type=\"i\"/>", 8, L"^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$", 1,
         0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"P\" type=\"P\" flags=\"RO\"/>", 10, L"", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"P\" flags=\"ro\"/>", 0, L"", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"P\" flags=\"Ro\"/>", 0, L"", 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"<parameter name=\"N\" type=\"N\" min=\"5\" max=\"abc\"/>", 1, L"", 1, 5, 0},
        {"<parameter name=\"C\" type=\"c\"/>", 14, L"", 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        const Parsed parsed = ParseTemplate(dir, Config(c.parameter));
        ASSERT_EQ(parsed.failure, 0) << c.parameter;
        const ConfigurationParameterRecord& p = FirstParameter(parsed);
        EXPECT_EQ(p.type, c.type) << c.parameter;
        EXPECT_EQ(p.validation, c.validation) << c.parameter;
        EXPECT_EQ(p.flags, c.flags) << c.parameter;
        EXPECT_EQ(p.minVal, c.min) << c.parameter;
        EXPECT_EQ(p.maxVal, c.max) << c.parameter;
    }
    const Parsed named =
        ParseTemplate(dir, Config("<parameter name=\"Port\" label=\"Port\" value=\"80\" errmsg=\"bad\"/>"));
    // Names of parameters and sections are stored in lower case: "Port" becomes "port" and "Net"
    // becomes "net".
    EXPECT_EQ(FirstParameter(named).name, L"port");
    EXPECT_EQ(FirstParameter(named).err, L"bad");
    EXPECT_EQ(named.result.config.sections[0].name, L"net");
}

// The flags of a part tell three states apart: 1 when its element is absent, 0 when it is there
// but empty, as with <setup/>, and 2 when it has sections. An empty config is the exception and is
// refused, as the Refusals test shows.
TEST(TemplatesParser, PartsAndTheirFlags) {
    TempDir dir;
    Parsed parsed = ParseTemplate(dir, Config("<parameter name=\"a\"/>"));
    EXPECT_EQ(parsed.result.config.flags, 2);
    EXPECT_EQ(parsed.result.setup.flags, 1);
    EXPECT_EQ(parsed.result.modify.flags, 1);
    parsed = ParseTemplate(dir, "<template><setup/><modify><section name=\"m\" label=\"M\"><parameter name=\"x\"/>"
                                "</section></modify></template>");
    EXPECT_EQ(parsed.failure, 0);
    EXPECT_EQ(parsed.result.setup.flags, 0);
    EXPECT_EQ(parsed.result.modify.flags, 2);
    parsed = ParseTemplate(dir, "<template><commands><command name=\"scan\" label=\"Scan\"><parameter name=\"deep\"/>"
                                "</command><command name=\"stop\" label=\"Stop\"/></commands></template>");
    EXPECT_EQ(parsed.failure, 0);
    ASSERT_EQ(parsed.result.commands.sections.size(), 2u);
    EXPECT_EQ(parsed.result.commands.sections[0].parameters.size(), 1u);
    // A command may do without parameters, whereas a section without them is an error.
    EXPECT_TRUE(parsed.result.commands.sections[1].parameters.empty());
    parsed = ParseTemplate(
        dir, Config("<subsection label=\"Proxy\"><parameter name=\"h\"/></subsection><parameter name=\"after\"/>"));
    ASSERT_EQ(parsed.failure, 0);
    // Parameters of a subsection go into the same flat list as the others and carry its label. The
    // label must be cleared at the closing tag, or "after" would inherit "Proxy".
    EXPECT_EQ(parsed.result.config.sections[0].parameters[0].subsection, L"Proxy");
    EXPECT_EQ(parsed.result.config.sections[0].parameters[1].subsection, L"");
}

TEST(TemplatesParser, Profiles) {
    TempDir dir;
    const std::string profiled =
        "<template><config profilename=\"Office\" profilelabel=\"Office computers\"><section name=\"Net\" label=\"N\">"
        "<parameter name=\"a\"/></section></config></template>";
    Parsed parsed = ParseTemplate(dir, profiled);
    ASSERT_EQ(parsed.failure, 0);
    // The profile is folded into the section name as "[profile].section", both in lower case. The
    // label keeps its capitals.
    EXPECT_EQ(parsed.result.config.sections[0].name, L"[office].net");
    EXPECT_EQ(parsed.result.config.sections[0].profileLabel, L"Office computers");

    // With profiles off the profiled part is left out, its checks too.
    parsed = ParseTemplate(dir,
                           "<template><config profilename=\"Office\"><section><parameter name=\"a\"/></section>"
                           "</config></template>",
                           true);
    // The section has neither name nor label, which is refused elsewhere with 7262, but passes
    // here because it is left out. The part still counts as present with flags 2.
    EXPECT_EQ(parsed.failure, 0);
    EXPECT_EQ(parsed.result.config.flags, 2);
    EXPECT_TRUE(parsed.result.config.sections.empty());
    parsed = ParseTemplate(
        dir, "<template><config profilename=\"Office\"><section name=\"a\" label=\"b\"/></config></template>", true);
    // Leaving a part out does not lift the rule on its structure: a section without parameters is
    // still refused.
    EXPECT_EQ(parsed.failure, 7260);
    parsed = ParseTemplate(dir, Config("<parameter name=\"a\"/>"), true);
    // A config without a profile name is read as usual when profiles are off.
    EXPECT_EQ(parsed.result.config.sections.size(), 1u);
}

// The message depends on where the problem lies: 7257 for an attribute foreign to config or
// section, 7258 for one foreign to a parameter, 7259 for an element out of place, 7260 for a part
// or section left empty, 7261 for an unknown type and 7262 for a missing label.
TEST(TemplatesParser, Refusals) {
    TempDir dir;
    const struct {
        const char* what;
        std::string xml;
        long failure;
    } cases[] = {
        {"attribute of config",
         "<template><config color=\"x\"><section name=\"a\" label=\"b\"><parameter name=\"p\"/></section></config></template>",
         7257},
        {"help on a section", Config("<parameter name=\"p\"/>", " name=\"a\" label=\"b\" help=\"h\""), 7257},
        {"color on a parameter", Config("<parameter name=\"p\" color=\"red\"/>"), 7258},
        {"parameter before any section", "<template><config><parameter name=\"p\"/></config></template>", 7259},
        {"another root", "<other><config/></other>", 7259},
        {"section without parameters", "<template><config><section name=\"a\" label=\"b\"/></config></template>", 7260},
        {"empty config", "<template><config/></template>", 7260},
        {"unknown type", Config("<parameter name=\"p\" type=\"Q\"/>"), 7261},
        {"section without label", Config("<parameter name=\"p\"/>", " name=\"a\""), 7262},
        {"not well-formed", "<template><config>", -1},
        {"DOCTYPE", "<!DOCTYPE template [<!ENTITY x \"y\">]><template/>", -1},
    };
    for (const auto& c : cases) {
        const Parsed parsed = ParseTemplate(dir, c.xml);
        EXPECT_EQ(parsed.failure, c.failure) << c.what;
        // The error names the template it found unusable.
        EXPECT_NE(parsed.text.find(L"template.xml"), std::wstring::npos) << c.what << ": " << WideToUtf8(parsed.text);
    }
}
