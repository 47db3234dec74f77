#include "service/CKvFileException.h"
#include "service/FileTools.h"
#include "service/TextTools.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <dlfcn.h>

namespace fs = std::filesystem;

namespace {

class FileTools : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvfiletoolsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }
    std::wstring Path(const std::string& name) const { return Utf8ToWide((m_dir / name).string()); }
    void Write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    fs::path m_dir;
};

// Sets an environment variable for the test's duration.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
        tzset();
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST_F(FileTools, CreateDirectoryTree) {
    EXPECT_TRUE(CreateDirectoryTree(Path("a/b/c")));
    EXPECT_TRUE(fs::is_directory(m_dir / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(Path("a/b/c/")));       // all there: nothing to do
    EXPECT_TRUE(CreateDirectoryTree(Path("x/y") + L"  "));  // trailing blanks are dropped
    EXPECT_TRUE(fs::is_directory(m_dir / "x/y"));
    EXPECT_FALSE(fs::exists(m_dir / "x/y  "));

    // A file in the way.
    Write("file", "data");
    try {
        CreateDirectoryTree(Path("file/sub"));
        FAIL() << "created below a file";
    } catch (const CKvFileException& e) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(ENOTDIR));
    }
    // Windows network paths cannot be created here.
    EXPECT_FALSE(CreateDirectoryTree(L"\\\\host"));
    EXPECT_FALSE(CreateDirectoryTree(L"\\\\host\\1share"));
    try {
        CreateDirectoryTree(L"\\\\host\\C$\\dir");
        FAIL() << "a network path was accepted";
    } catch (const CKvFileException& e) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(EREMOTE));
    }
}

TEST_F(FileTools, DeleteDirectoryTreeRemovesLinksNotTheirTargets) {
    Write("tree/one.txt", "1");
    Write("tree/sub/two.txt", "2");
    Write("tree/sub/deeper/three.txt", "3");
    Write("outside/keep.txt", "keep");
    fs::create_directory_symlink(m_dir / "outside", m_dir / "tree/sub/link");
    fs::create_symlink(m_dir / "outside/keep.txt", m_dir / "tree/filelink");

    EXPECT_TRUE(DeleteDirectoryContents(Path("tree")));
    EXPECT_TRUE(fs::is_directory(m_dir / "tree"));
    EXPECT_TRUE(fs::is_empty(m_dir / "tree"));
    EXPECT_TRUE(fs::exists(m_dir / "outside/keep.txt"));

    Write("tree/again.txt", "x");
    EXPECT_TRUE(DeleteDirectoryTree(Path("tree/")));
    EXPECT_FALSE(fs::exists(m_dir / "tree"));
    EXPECT_FALSE(DeleteDirectoryTree(Path("tree")));                  // missing: false, no exception
    EXPECT_FALSE(DeleteDirectoryContents(Path("outside/keep.txt")));  // not a directory

    // A directory named through a link: its contents can be emptied, the tree
    // "deletion" of the link removes only the link.
    Write("real/inner.txt", "x");
    fs::create_directory_symlink(m_dir / "real", m_dir / "alias");
    EXPECT_TRUE(DeleteDirectoryTree(Path("alias/")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "alias")));
    EXPECT_TRUE(fs::exists(m_dir / "real/inner.txt"));
    fs::create_directory_symlink(m_dir / "real", m_dir / "alias");
    EXPECT_TRUE(DeleteDirectoryContents(Path("alias")));
    EXPECT_TRUE(fs::is_empty(m_dir / "real"));
}

TEST_F(FileTools, DeleteFailureThrowsTheSystemError) {
    if (geteuid() == 0) GTEST_SKIP() << "root may remove files from a read-only directory";
    Write("locked/file.txt", "x");
    fs::permissions(m_dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    try {
        DeleteDirectoryContents(Path("locked"));
        FAIL() << "no exception";
    } catch (const CKvFileException& e) {
        EXPECT_EQ(e.code, static_cast<uint32_t>(EACCES));
    }
    fs::permissions(m_dir / "locked", fs::perms::owner_all);
}

TEST(PathTools, AdminSharePath) {
    struct Case {
        const wchar_t* host;
        const wchar_t* local;
        bool ok;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"pc1", L"C:\\dir", true, L"\\\\pc1\\C$\\dir"},
        {L"\\\\pc1", L"d:\\a\\b", true, L"\\\\pc1\\d$\\a\\b"},
        {L"pc1", L"C:\\", true, L"\\\\pc1\\C$\\"},
        {L"pc1", L"\\dir", false, L"unchanged"},
        {L"pc1", L"C:dir", false, L"unchanged"},
        {L"pc1", L"1:\\dir", false, L"unchanged"},
        {L"pc1", L"", false, L"unchanged"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"unchanged";
        EXPECT_EQ(BuildAdminSharePath(out, c.host, c.local), c.ok) << c.local;
        EXPECT_EQ(out, c.out);
    }
}

TEST(PathTools, NameParts) {
    struct Case {
        const wchar_t* path;
        const wchar_t* directory;
        const wchar_t* name;
        const wchar_t* noExtension;
    };
    const Case cases[] = {
        {L"/a/b/c.txt", L"/a/b", L"c.txt", L"/a/b/c"},
        {L"C:\\dir\\file.tar.gz", L"C:\\dir", L"file.tar.gz", L"C:\\dir\\file.tar"},
        {L"a/b\\c", L"a/b", L"c", L"a/b\\c"},
        {L"plain", L"plain", L"plain", L"plain"},
        {L"dir/", L"dir", L"", L"dir/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(RemoveExtension(c.path), c.noExtension) << c.path;
        EXPECT_EQ(RemoveLastExtension(c.path), c.noExtension) << c.path;
    }
    EXPECT_EQ(FindLastOfAny(L"a/b\\c", L"/\\"), 3u);
    EXPECT_EQ(FindLastOfAny(L"abc", L"/\\"), std::wstring::npos);
    EXPECT_EQ(FindLastOfAny(L"abc", L""), std::wstring::npos);
    EXPECT_EQ(ToBackslashes(L"c:/dir/file"), L"c:\\dir\\file");
    EXPECT_EQ(NormalizeSlashes(L"dir\\sub\\file"), L"dir/sub/file");
    EXPECT_EQ(JoinPath(L"/base/", L"/part"), L"/base/part");
    EXPECT_EQ(JoinPath(L"/base", L"part"), L"/base/part");
}

TEST(PathTools, ModulePaths) {
    const std::wstring program = GetModulePath();
    EXPECT_EQ(program, Utf8ToWide(fs::read_symlink("/proc/self/exe").string()));
    EXPECT_EQ(GetModuleDirectory(), Utf8ToWide(fs::read_symlink("/proc/self/exe").parent_path().string()));
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    const std::wstring libcPath = GetModulePath(libc);
    EXPECT_TRUE(libcPath.size() > 9 && libcPath.substr(libcPath.size() - 9) == L"libc.so.6") << WideToUtf8(libcPath);
    dlclose(libc);
}

TEST_F(FileTools, RegistryPathsFallBack) {
    Write("registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                          "ServerPath=/opt/talvos\n");
    ScopedEnv registry("ORLANI_REGISTRY", (m_dir / "registry.ini").string());
    EXPECT_EQ(GetServerPathOrProgramDirectory(), L"/opt/talvos");
    EXPECT_EQ(GetServerDataPathOrServerPath(), L"/opt/talvos");
}

TEST_F(FileTools, WholeFiles) {
    Write("data.bin", std::string("ab\0cd", 5));
    uint64_t size = 0;
    ASSERT_TRUE(GetFileLength(Path("data.bin"), size));
    EXPECT_EQ(size, 5u);
    std::vector<char> buffer;
    ASSERT_TRUE(ReadWholeFile(Path("data.bin"), buffer, size));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("ab\0cd\0", 6));
    EXPECT_FALSE(GetFileLength(Path("missing"), size));
    EXPECT_FALSE(ReadWholeFile(Path("missing"), buffer, size));

    Write("wide.txt", std::string("\xff\xfe"
                                  "a\0",
                                  4));
    EXPECT_TRUE(IsUnicodeFileSafe(Path("wide.txt")));
    EXPECT_FALSE(IsUnicodeFileSafe(Path("data.bin")));
    EXPECT_FALSE(IsUnicodeFileSafe(Path("missing")));
}

TEST_F(FileTools, ReadIniString) {
    const std::string longValue(150, 'v');
    Write("test.ini", "[Section]\nEmpty=\nLong=" + longValue + "\nShort=s\n");
    const std::wstring ini = Path("test.ini");
    std::wstring out = L"untouched";
    EXPECT_FALSE(ReadIniString(L"Section", L"Empty", L"", out, ini));
    EXPECT_EQ(out, L"untouched");
    EXPECT_TRUE(ReadIniString(L"Section", L"Long", L"", out, ini));
    EXPECT_EQ(out, Utf8ToWide(longValue));
    EXPECT_TRUE(ReadIniString(L"section", L"short", L"", out, ini));
    EXPECT_EQ(out, L"s");
    EXPECT_TRUE(ReadIniString(L"Section", L"Missing", L"dflt", out, ini));
    EXPECT_EQ(out, L"dflt");
    EXPECT_FALSE(ReadIniString(L"Section", L"Missing", L"", out, ini));
}

TEST(SystemTexts, UuidsAndErrorTexts) {
    const std::wregex form(L"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const std::wstring uuid = CreateUuidString();
        EXPECT_TRUE(std::regex_match(uuid, form)) << WideToUtf8(uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(GetSystemErrorText(ENOENT), L"No such file or directory");
    EXPECT_EQ(GetSystemErrorText(99999), L"");
    EXPECT_EQ(GetSystemErrorText(0xFFFFFFFFu), L"");
}

TEST(TextTools, FormatString) {
    std::wstring out;
    const std::wstring wide(5000, L'w');
    FormatString(out, L"%s|%S|%lu|%d|%5.2f", wide.c_str(), "narrow", 4294967295u, -7, 3.14159);
    EXPECT_EQ(out, wide + L"|narrow|4294967295|-7| 3.14");
}

TEST(TextTools, LocalDateTimeUsesTheOffsetOfItsMoment) {
    ScopedEnv zone("TZ", "Europe/Berlin");
    EXPECT_EQ(FormatLocalDateTime(1609502400), L"2021-01-01 13:00:00");  // 12:00 UTC, winter time
    EXPECT_EQ(FormatLocalDateTime(1625140800), L"2021-07-01 14:00:00");  // 12:00 UTC, summer time
    ScopedEnv utc("TZ", "UTC");
    EXPECT_EQ(FormatLocalDateTime(0), L"1970-01-01 00:00:00");
    EXPECT_EQ(FormatLocalDateTime(-1), L"1969-12-31 23:59:59");
}

TEST(TextTools, SplitQuoted) {
    std::vector<std::wstring> parts;
    SplitQuoted(parts, L"--path=\"a b\"", L"=", true, true);
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"--path", L"a b"}));
    std::list<std::wstring> list = {L"kept"};
    SplitQuoted(list, L"1,,2,", L",", false, false);
    EXPECT_EQ(list, (std::list<std::wstring>{L"kept", L"1", L"", L"2", L""}));
}
