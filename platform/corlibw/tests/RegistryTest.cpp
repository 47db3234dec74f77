/*
 * Checks the registry functions against a text file on disk, which they find through the
 * ORLANI_REGISTRY variable that the fixture sets. The reading tests put raw bytes there with
 * WriteFile and look values up through Get and GetString. The writing tests call SetRegKeyValue or
 * SetRegKeyDword, then compare the raw bytes from ReadFile or read the values back. The fixture
 * prepares the path but no file, so a test has to create what it wants to read.
 */
#include "corlibw/Registry.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The writer copies this spelling into the section headers it creates, so the file texts expected
// below must change along with it.
const std::wstring kConsoleKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";

// A temporary directory with ORLANI_REGISTRY pointing at a file inside it.
class RegistryTest : public ::testing::Test {
protected:
    // Replaces the whole file, since opening an ofstream truncates it. The directory comes first
    // because a stream does not create one. The unnamed stream closes at the end of its statement,
    // so the bytes are on disk before the next registry call.
    void WriteFile(const std::string& bytes) {
        fs::create_directories(fs::path(m_file).parent_path());
        std::ofstream(m_file, std::ios::binary) << bytes;
    }

    // A file that cannot be opened yields an empty string, so this helper does not tell a missing
    // file from an empty one.
    std::string ReadFile() const {
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Turns the bool and output parameter into an optional that can be compared in one step. The
    // start value proves a second rule: a failed lookup must leave the caller's string as it was.
    static std::optional<std::wstring> Get(HKEY root, const std::wstring& key, const std::wstring& name) {
        std::wstring value = L"untouched";
        if (!GetRegKeyValue(root, key, name, value)) {
            EXPECT_EQ(value, L"untouched");
            return std::nullopt;
        }
        return value;
    }

    // Keeps "not found or not a text" (nullopt) apart from a text that is present but empty, as
    // with the Empty= line of kSample.
    static std::optional<std::wstring> GetString(HKEY root, const std::wstring& key, const std::wstring& name) {
        std::wstring value;
        if (!ReadRegistryString(root, key, name, value)) return std::nullopt;
        return value;
    }

    // The order of these members matters: the file path is built from the directory, and the
    // variable is set from the path. They are destroyed in reverse, so the directory goes last.
    CTestTempDir m_dir{"corlibw-registry"};
    std::string m_file = (m_dir / "etc" / "registry.ini").string();
    CScopedEnv m_registry{"ORLANI_REGISTRY", m_file};
};

// Mixes the forms the reader must accept with lines it must skip. The console section appears
// twice in different case, and both parts count as one key. The Ghost lines stand under a header
// with a leading minus and under an unknown root; they must not be found under the Removed key.
const char kSample[] = "Windows Registry Editor Version 5.00\n"
                       "; a comment\n"
                       "\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                       "ServerPath=/opt/orlani/talvos\n"
                       "ServerDataPath = /var/lib/orlani/talvos  \n"
                       "\"Quoted Name\"=\"C:\\\\Program Files\\\\x \\\"y\\\"\"\n"
                       "@=\"default text\"\n"
                       "RetryCount=dword:0000001e\n"
                       "\"Binary\"=hex:01,02,\\\n"
                       "  03,04\n"
                       "Empty=\n"
                       "Umlaut=Größe ä\n"
                       "this line is malformed\n"
                       "Dup=first\n"
                       "\n"
                       "[hkey_local_machine\\software\\orlani\\gux server\\]\n"
                       "GuxDataPath=/var/lib/orlani/gux\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                       "ServerPath=/home/user/talvos\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\DXR ENTERPRISE CONSOLE]\n"
                       "Dup=second\n"
                       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Removed]\n"
                       "Ghost=boo\n"
                       "[HKEY_UNKNOWN_ROOT\\SOFTWARE\\ORLANI\\Removed]\n"
                       "Ghost=boo\n";

TEST_F(RegistryTest, LooksUpValuesCaseInsensitively) {
    WriteFile(kSample);
    struct Case {
        HKEY root;
        std::wstring key;
        std::wstring name;
        std::optional<std::wstring> value;   // GetRegKeyValue
        std::optional<std::wstring> string;  // ReadRegistryString
    } cases[] = {
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath", L"/opt/orlani/talvos", L"/opt/orlani/talvos"},
        {HKEY_LOCAL_MACHINE, L"software\\orlani\\DXR enterprise console", L"SERVERPATH", L"/opt/orlani/talvos",
         L"/opt/orlani/talvos"},
        {HKEY_LOCAL_MACHINE, L"\\" + kConsoleKey + L"\\", L"serverpath", L"/opt/orlani/talvos", L"/opt/orlani/talvos"},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerDataPath", L"/var/lib/orlani/talvos", L"/var/lib/orlani/talvos"},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"quoted name", L"C:\\Program Files\\x \"y\"", L"C:\\Program Files\\x \"y\""},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"", L"default text", L"default text"},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"RetryCount", L"30", std::nullopt},  // REG_DWORD
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"Binary", std::nullopt, std::nullopt},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"03,04", std::nullopt, std::nullopt},  // continuation is no value
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"Empty", L"", L""},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"umlaut", L"Größe ä", L"Größe ä"},
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"Dup", L"second", L"second"},  // the later line holds
        {HKEY_LOCAL_MACHINE, kConsoleKey, L"Missing", std::nullopt, std::nullopt},
        {HKEY_LOCAL_MACHINE, L"Software\\ORLANI\\Gux Server", L"GuxDataPath", L"/var/lib/orlani/gux",
         L"/var/lib/orlani/gux"},
        {HKEY_LOCAL_MACHINE, L"Software\\ORLANI\\Gux Server", L"ServerPath", std::nullopt, std::nullopt},
        {HKEY_CURRENT_USER, kConsoleKey, L"ServerPath", L"/home/user/talvos", L"/home/user/talvos"},
        {HKEY_USERS, kConsoleKey, L"ServerPath", std::nullopt, std::nullopt},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI", L"ServerPath", std::nullopt, std::nullopt},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI\\Removed", L"Ghost", std::nullopt, std::nullopt},
    };
    // c has to stay a reference into the array, because the row number in the failure message is
    // the distance between two addresses: the third row prints 2.
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.root, c.key, c.name), c.value) << "case " << &c - cases;
        EXPECT_EQ(GetString(c.root, c.key, c.name), c.string) << "case " << &c - cases;
    }
    // The file holds dword:0000001e, and hex 1e is 16 + 14 = 30. Get returns the same value as the
    // decimal text "30", while GetString refuses it because it is not a text.
    uint32_t dword = 0;
    EXPECT_TRUE(GetRegKeyDword(HKEY_LOCAL_MACHINE, kConsoleKey, L"retrycount", dword));
    EXPECT_EQ(dword, 30u);
    // The reverse case: a text value is not converted to a number, the call reports failure.
    EXPECT_FALSE(GetRegKeyDword(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath", dword));
}

TEST_F(RegistryTest, MissingOrDamagedFilesAreAnEmptyRegistry) {
    // This check must stay ahead of the first WriteFile, which would create the file.
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), std::nullopt);  // no file

    // The first entry gives its length because the text starts with a NUL byte; built from the
    // bare literal, the string would end there and be empty. The other entries break one rule
    // apiece, and a broken line must give no value instead of a partial one.
    const std::string damaged[] = {
        std::string("\x00\xff\xfe\x01[HKEY_LOCAL", 14),
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\nServerPath=x\n",     // unclosed section
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n\"ServerPath=x\n",  // unclosed quote
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nServerPath=dword:xyz\n",
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nServerPath=\"a\" junk\n",
        "[]\n=\n[\n]\n",
        "",
    };
    // A damaged file must not throw either: an exception from Get would end the test here.
    for (const auto& bytes : damaged) {
        WriteFile(bytes);
        EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), std::nullopt) << bytes;
    }

    // A directory where the file should be.
    fs::remove(m_file);
    // The regular file left by the loop has to be removed first, as a directory cannot be created
    // under a name that a file holds.
    fs::create_directories(m_file);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), std::nullopt);
}

TEST_F(RegistryTest, ReadsByteOrderMarksAndWindowsLineEnds) {
    // The literal is UTF-8, and its lines end in CR LF. The CR must not spoil the section header
    // or end up in the value.
    const std::string text =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\r\n\"ServerPath\"=\"/opt/ä\"\r\n";
    WriteFile("\xEF\xBB\xBF" + text);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), L"/opt/ä");
    // The same text as little-endian UTF-16. WideToUtf16LE writes no byte order mark of its own,
    // so FF FE is put in front by hand.
    WriteFile("\xFF\xFE" + WideToUtf16LE(Utf8ToWide(text)));
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), L"/opt/ä");
}

// Changes the variable between calls, so the path must be worked out anew on each call and not
// kept from the first. Unset and empty both lead to the default path. That file is not opened
// here, as only its name is asked for.
TEST_F(RegistryTest, PathComesFromTheEnvironment) {
    EXPECT_EQ(GetRegistryFilePath(), m_file);
    unsetenv("ORLANI_REGISTRY");
    EXPECT_EQ(GetRegistryFilePath(), "/etc/orlani/registry.ini");
    setenv("ORLANI_REGISTRY", "", 1);
    EXPECT_EQ(GetRegistryFilePath(), "/etc/orlani/registry.ini");
}

TEST_F(RegistryTest, WriterCreatesTheFileAndItsDirectory) {
    SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath", L"/opt/orlani/talvos");
    SetRegKeyDword(HKEY_LOCAL_MACHINE, kConsoleKey, L"RetryCount", 30);
    // Pins the exact form of a new file: LF line ends, no quotes around plain names and texts, and
    // numbers as eight lowercase hex digits, so 30 becomes 0000001e.
    EXPECT_EQ(ReadFile(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n"
                          "ServerPath=/opt/orlani/talvos\n"
                          "RetryCount=dword:0000001e\n");
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath"), L"/opt/orlani/talvos");
    EXPECT_FALSE(fs::exists(m_file + ".tmp"));
    // A lock file may stay beside the registry file after a write; anything else in the directory
    // is a leftover and fails the test.
    for (const auto& entry : fs::directory_iterator(fs::path(m_file).parent_path()))
        EXPECT_TRUE(entry.path() == m_file || entry.path() == m_file + ".lock") << entry.path();
}

// Compares the file byte for byte after four writes, so comments, blank lines, order and CR LF
// line ends must all survive. Lines the writer adds take over the CR LF of the file.
TEST_F(RegistryTest, WriterKeepsEveryOtherLine) {
    const std::string before = "; installer settings\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\r\n"
                               "ServerPath=/old\r\n"
                               "\"Binary\"=hex:01,\\\r\n"
                               "  02\r\n"
                               "Other=kept\r\n"
                               "\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Gux Server]\r\n"
                               "GuxDataPath=/gux\r\n";
    WriteFile(before);
    ::chmod(m_file.c_str(), 0600);

    // Section and name are matched without regard to case. The section header keeps its old
    // spelling, but the value line is written anew with the caller's: ServerPath=/old becomes
    // serverpath=/new.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, L"software\\orlani\\dxr enterprise console", L"serverpath", L"/new");
    // The old value spans two lines through its trailing backslash. Both must go, or "  02" would
    // stay behind as a stray line.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"Binary", L"now text");
    // A new name in an existing section goes after its last value, ahead of the blank line that
    // separates it from the next section.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerDataPath", L"/data");
    // A key without a section gets one at the end of the file, set off by a blank line.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORLANI\\Agent", L"Path", L"/agent");
    EXPECT_EQ(ReadFile(), "; installer settings\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\r\n"
                          "serverpath=/new\r\n"
                          "Binary=now text\r\n"
                          "Other=kept\r\n"
                          "ServerDataPath=/data\r\n"
                          "\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Gux Server]\r\n"
                          "GuxDataPath=/gux\r\n"
                          "\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Agent]\r\n"
                          "Path=/agent\r\n");
    // The mode was set to 0600 before the writes. If a write puts a new file in place of the old
    // one, it has to carry the mode over. The mask drops the file type bits from st_mode.
    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The names and texts here would be misread if written bare: outer blanks would be trimmed,
// dword:00000001 would come back as a number, and a value named @ would collide with the default
// value, whose name is empty.
TEST_F(RegistryTest, WrittenTextsReadBackUnchanged) {
    struct Case {
        std::wstring name;
        std::wstring value;
    } cases[] = {
        {L"Plain", L"/opt/x y"},
        {L"Blanks", L"  padded  "},
        {L"Quotes", L"\"quoted\" and \\ back\\slash\\"},
        {L"LooksLikeDword", L"dword:00000001"},
        {L"LooksLikeHex", L"hex:01,02"},
        {L"With=Equals", L"v"},
        {L" Blank Name ", L"v2"},
        {L"\"QuoteName", L"v3"},
        {L"@", L"not the default"},
        {L"", L"the default"},
        {L"Umlaut", L"Größe ä ß"},
        {L"Empty", L""},
    };
    // All values are written before the first is read, so a write that damaged another row's line
    // would show up.
    for (const auto& c : cases) SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, c.name, c.value);
    for (const auto& c : cases) {
        EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kConsoleKey, c.name), c.value) << "case " << &c - cases;
        // Overwrites each value once more, to prove that the writer finds its own quoted and
        // escaped names again. The last loop reads after all of these writes.
        SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, c.name, c.value + L"2");
    }
    for (const auto& c : cases) EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kConsoleKey, c.name), c.value + L"2");
}

TEST_F(RegistryTest, WriterRefusesWhatTheFileCannotHold) {
    // Gives the file known content, so that the comparison after the refused writes means
    // something.
    SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"ServerPath", L"/kept");
    const std::string before = ReadFile();
    // A value takes one line in the file, so a CR or LF in a name or text would break it in two.
    const std::wstring bad[][2] = {{L"Name", L"two\nlines"}, {L"Name", L"cr\r"}, {L"Na\nme", L"x"}};
    for (const auto& b : bad) {
        try {
            SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, b[0], b[1]);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), REGISTRY_ERROR_CODE);
        }
    }
    EXPECT_THROW(SetRegKeyValue(HKEY_LOCAL_MACHINE, L"a\nb", L"x", L"y"), Exception);
    // The cast makes a root that is none of the named ones.
    EXPECT_THROW(SetRegKeyValue(static_cast<HKEY>(0x1234), kConsoleKey, L"x", L"y"), Exception);
    // Refused writes must leave the file exactly as it was.
    EXPECT_EQ(ReadFile(), before);

    // The file cannot be replaced: its place is a directory.
    fs::remove(m_file);
    // The inner directory keeps the outer one from being empty, so it cannot simply be removed to
    // make room for the file.
    fs::create_directories(fs::path(m_file) / "sub");
    EXPECT_THROW(SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"x", L"y"), Exception);
}

// A write changes one value and keeps all others, so two overlapping writers could each save a
// file without the other's value. The 8 * 10 = 80 values survive only if whole writes exclude each
// other.
TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run. An
    // exception leaving a thread would end the whole test program.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                SetRegKeyValue(HKEY_LOCAL_MACHINE, kConsoleKey, L"V" + std::to_wstring(t) + L"_" + std::to_wstring(i),
                               std::to_wstring(t * 100 + i));
        });
    // Joining comes before the reads so that all writes are done, and a thread still joinable at
    // destruction would terminate the program.
    for (auto& th : threads) th.join();
    // t * 100 + i is unique because i stays below 100: thread 7 with i = 9 wrote 709. The names
    // are looked up with a small v, though written with V.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kConsoleKey, L"v" + std::to_wstring(t) + L"_" + std::to_wstring(i)),
                      std::to_wstring(t * 100 + i));
}

}  // namespace
