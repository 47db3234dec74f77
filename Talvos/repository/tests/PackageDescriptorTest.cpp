#include "repository/PackageDescriptor.h"

#include "RepositoryTestSupport.h"

#include "corlibw/StringConv.h"

using namespace repotest;

namespace {

const std::string kComplete = "ID=12\nNAME=Scanner\nPLUGIN=plug.so\nARCHIVE=setup.zip\nTEMPLATE=t.xml\n";

struct Parsed {
    bool ok;
    PackageDescriptor descriptor;
};

Parsed ParseBytes(const TempDir& dir, const std::string& bytes) {
    const fs::path path = dir.path() / "p.pkg";
    WriteFile(path, bytes);
    PackageDescriptor descriptor(Utf8ToWide(path.string()));
    const bool ok = descriptor.Parse();
    return {ok, descriptor};
}

}  // namespace

TEST(PackageDescriptor, LinesAndTheirVerdicts) {
    TempDir dir;
    const struct {
        const char* text;  // replaces the ID line or adds to the descriptor
        bool replaceId;
        bool ok;
        uint32_t id;
    } cases[] = {
        {"id = 12\n", true, true, 12},
        {"ID: 12\n", true, true, 12},
        {"ID=12a\n", true, false, 0},
        {"ID=-1\n", true, false, 0},
        {"ID=+5\n", true, false, 0},
        {"ID=4294967294\n", true, true, 4294967294u},
        {"ID=4294967295\n", true, false, 0},  // all bits set means "no id"
        {"ID=4294967296\n", true, false, 0},  // does not wrap to 0
        {"", true, false, 0},                 // no id at all
        {"TEMPLATE=\n", false, false, 12},
        {"NAME\n", false, false, 12},
        {"COLOR=blue\n", false, true, 12},
        {"COLOR\n", false, false, 12},
        {"VALUE=a=b\n", false, false, 12},  // an unquoted second separator
        {"# a comment line\n\n   \n", false, true, 12},
    };
    for (const auto& c : cases) {
        std::string text = kComplete;
        if (c.replaceId)
            text.replace(0, text.find('\n') + 1, c.text);
        else
            text += c.text;
        Parsed parsed = ParseBytes(dir, text);
        EXPECT_EQ(parsed.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(parsed.descriptor.GetId(), c.id) << c.text;
        }
    }
}

TEST(PackageDescriptor, CommentsTrimsAndCompleteness) {
    TempDir dir;
    Parsed parsed = ParseBytes(dir, "ID=1\nNAME=Scanner # first release\nPLUGIN=p.so\nARCHIVE=a.zip\n"
                                    "REPORTING=report.so\nVEKMINVERSION=6.0\nNAME=Scanner\n");
    EXPECT_FALSE(parsed.ok);  // neither template nor GUI plug-in
    EXPECT_EQ(parsed.descriptor.GetName(), L"Scanner");
    EXPECT_EQ(parsed.descriptor.GetReportLibrary(), L"report.so");

    parsed = ParseBytes(dir, "ID=1\nNAME=S\nPLUGIN=p.so\nARCHIVE=a.zip\nGUIPLUGIN=libgui.so\n");
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.descriptor.GetGuiPluginFile(), L"libgui.so");
}

TEST(PackageDescriptor, Utf16AndEightBitDescriptorsGiveTheSameRecord) {
    TempDir dir;
    const std::wstring text =
        L"ID=7\r\nNAME=Sc\u00e4nner\r\nPLUGIN=p.so\r\nARCHIVE=a.zip\r\nTEMPLATE=t.xml\r\nOS=ALLUNIX\r\n";
    Parsed wide = ParseBytes(dir, "\xFF\xFE" + WideToUtf16LE(text));
    Parsed narrow = ParseBytes(dir, WideToUtf8(text));
    ASSERT_TRUE(wide.ok);
    ASSERT_TRUE(narrow.ok);
    EXPECT_EQ(wide.descriptor.GetName(), L"Sc\u00e4nner");
    EXPECT_EQ(wide.descriptor.GetName(), narrow.descriptor.GetName());
    EXPECT_EQ(wide.descriptor.GetOperatingSystems(), narrow.descriptor.GetOperatingSystems());
    EXPECT_EQ(wide.descriptor.GetTemplateFile(), L"t.xml");
}

TEST(PackageDescriptor, AMissingFileDoesNotParse) {
    PackageDescriptor descriptor(L"/nonexistent/p.pkg");
    EXPECT_FALSE(descriptor.Parse());
}
