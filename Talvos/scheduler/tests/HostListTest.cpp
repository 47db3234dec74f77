// The host-list reader: encodings, line ends, fields and their blanks, bad
// lines by number, and the uploaded file gone in every case.

#include "SchedulerTestSupport.h"

#include "scheduler/CHostListProcessor.h"

#include "service/CKvLocalizedException.h"

#include <fstream>

namespace schedtest {
namespace {

namespace fs = std::filesystem;

// Writes host lists as raw bytes to a temporary file and checks what ReadHostListFile makes of
// them. The reader removes the file whether it succeeds or throws, so File has to write it again
// before each read.
class HostListTest : public ::testing::Test {
protected:
    void SetUp() override { UseServerMessages(); }
    std::wstring File(const std::string& bytes) {
        // Binary mode keeps the line ends and marks as given. The unnamed stream closes at the end
        // of the statement, so the bytes are on disk before the path is returned.
        std::ofstream(dir / "hosts.txt", std::ios::binary) << bytes;
        return dir.WPath("hosts.txt");
    }
    CTestTempDir dir{"hostlist"};
};

TEST_F(HostListTest, EncodingsAndLineEndsReadAlike) {
    const std::string text = "Servers\\Berlin\\ , DB1 , db1.corp.example\r\n\r\n,PC2,pc2\n";
    const std::wstring wide = Utf8ToWide(text);
    const std::pair<const char*, std::string> rows[] = {
        {"UTF-8", text},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text},
        {"UTF-16LE with mark", std::string("\xFF\xFE", 2) + WideToUtf16LE(wide)},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        std::vector<ImportHostEntry> hosts;
        ReadHostListFile(File(bytes), hosts);
        // The empty line between the two entries yields no host.
        ASSERT_EQ(hosts.size(), 2u);
        EXPECT_EQ(hosts[0].groupPath, L"Servers/Berlin");
        EXPECT_EQ(hosts[0].displayName, L"DB1");
        EXPECT_EQ(hosts[0].netName, L"db1.corp.example");
        EXPECT_EQ(hosts[1].groupPath, L"");
        EXPECT_EQ(hosts[1].displayName, L"PC2");
        EXPECT_FALSE(fs::exists(dir / "hosts.txt"));
    }
    std::vector<ImportHostEntry> none;
    ReadHostListFile(File(""), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(HostListTest, ABadLineIsNamedByItsNumberAndNothingIsImported) {
    // Empty lines count, so the first bad line is number 3. The rows have too many fields, too
    // few, and a byte that is not valid UTF-8.
    const std::pair<std::string, std::string> rows[] = {
        {"\n\na,b,c,d,e\n", "3"},
        {"only,two\n", "1"},
        {"a,b,c\nPC\xFF,b,c\n", "2"},
    };
    for (const auto& [bytes, line] : rows) {
        SCOPED_TRACE(line);
        std::vector<ImportHostEntry> hosts;
        try {
            ReadHostListFile(File(bytes), hosts);
            ADD_FAILURE() << "no error";
        } catch (const CKvLocalizedException& e) {
            const std::string text = WideToUtf8(e.twhat());
            EXPECT_NE(text.find("[7336]"), std::string::npos) << text;
            EXPECT_NE(text.find("\"" + line + "\""), std::string::npos) << text;
        }
        EXPECT_TRUE(hosts.empty());
        EXPECT_FALSE(fs::exists(dir / "hosts.txt"));
    }
}

}  // namespace
}  // namespace schedtest
