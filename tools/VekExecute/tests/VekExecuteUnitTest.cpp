// The parts of VekExecute: replacing, quoting for the process runner, the
// directory look-ups with their fallbacks, and the program body with a
// failing look-up.

#include "CCommandLine.h"
#include "CShellFolders.h"
#include "Placeholders.h"
#include "VekExecuteMain.h"
#include "VekTestSupport.h"

#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(VekExecuteReplaceAll, Table) {
    struct Case {
        std::wstring text, find, replacement, expected;
    };
    const std::vector<Case> cases = {
        {L"a$X$b$X$", L"$X$", L"-", L"a-b-"},
        {L"aXa", L"a", L"aa", L"aaXaa"},       // the inserted text is not searched again
        {L"aaa", L"aa", L"b", L"ba"},          // search resumes behind the hit
        {L"$x$", L"$X$", L"-", L"$x$"},        // case-sensitive
        {L"same", L"same", L"same", L"same"},  // find equals replacement
        {L"", L"a", L"b", L""},
        {L"abc", L"b", L"", L"ac"},
        {L"$Q$$Q$", L"$Q$", L"$Q$$Q$", L"$Q$$Q$$Q$$Q$"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        replaceAll(text, c.find, c.replacement);
        EXPECT_EQ(text, c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

// What QuoteArgument writes the process runner must split back unchanged.
TEST(VekExecuteCommandLine, QuotedArgumentsSplitBackUnchanged) {
    const std::vector<std::wstring> arguments = {
        L"plain",    L"",        L"a b",     L"\t",   L"\"",         L"\"\"",         L"\"\"\"",
        L"a\"b",     L"\\",      L"\\\\",    L"a\\",  L"a b\\",      L"a\\\"b",       L"\\\"",
        L"x\\\\\"y", L"\"a b\"", L"a\\\\ b", L"c\nd", L"\xe4\x20ac", L"$(id);`id`|&",
    };
    for (const auto& argument : arguments) {
        const std::wstring quoted = CCommandLine::QuoteArgument(argument);
        const auto split = SplitArguments(L"first " + quoted + L" last");
        ASSERT_EQ(split.size(), 3u) << std::string(quoted.begin(), quoted.end());
        EXPECT_EQ(split[1], argument) << std::string(quoted.begin(), quoted.end());
    }
}

TEST(VekExecuteCommandLine, ProgramAndArgumentText) {
    CCommandLine command;
    for (const wchar_t* a : {L"$QUOTE$/opt/my", L"dir/prog$QUOTE$", L"a b", L"", L"c"}) command.AppendArgument(a);
    EXPECT_EQ(command.GetProgram(), L"/opt/my dir/prog");
    EXPECT_EQ(SplitArguments(command.GetArgumentText()), (std::vector<std::wstring>{L"a b", L"c"}));

    CCommandLine empty;
    empty.AppendArgument(L"");
    EXPECT_TRUE(empty.IsEmpty());
}

// Look-ups that answer from a table; a missing entry is a failed query.
class CTableFolders : public CShellFolders {
public:
    std::map<int, std::wstring> folders;
    std::wstring systemWindows, systemDirectory;
    std::map<std::wstring, std::wstring> userValues;  // value name -> text
    std::vector<std::string> calls;

    std::wstring getFolderPath(int id) override {
        calls.push_back("folder" + std::to_string(id));
        auto it = folders.find(id);
        return it == folders.end() ? L"" : it->second;
    }
    std::wstring getSystemWindowsDirectory() override {
        calls.push_back("windows");
        return systemWindows;
    }
    std::wstring getSystemDirectory() override {
        calls.push_back("system");
        return systemDirectory;
    }
    void readUserShellFolder(const std::wstring& key, const std::wstring& name, std::wstring& result) override {
        calls.push_back("user");
        EXPECT_EQ(key, CShellFolders::kUserShellFoldersKey);
        auto it = userValues.find(name);
        if (it != userValues.end()) result = it->second;
    }
};

TEST(VekExecuteFolders, FallBackOnceThenFail) {
    struct Case {
        const char* name;
        std::wstring (CShellFolders::*lookup)();
        int folderId;
        void (*useFallback)(CTableFolders&);
        int32_t code;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {"common app data", &CShellFolders::getCommonAppDataDir, CShellFolders::kCommonAppData,
         [](CTableFolders& f) { f.userValues[L"AppData"] = L"/fallback"; }, -1002,
         L"Couldn't retrieve common application data directory"},
        {"windows", &CShellFolders::getWindowsDir, CShellFolders::kWindows,
         [](CTableFolders& f) { f.systemWindows = L"/fallback"; }, -1000, L"Couldn't retrieve windows directory"},
        {"system", &CShellFolders::getSystemDir, CShellFolders::kSystem,
         [](CTableFolders& f) { f.systemDirectory = L"/fallback"; }, -1001, L"Couldn't retrieve system32 directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CTableFolders folders;
            folders.folders[c.folderId] = L"/primary";
            c.useFallback(folders);
            EXPECT_EQ((folders.*c.lookup)(), L"/primary");
            EXPECT_EQ(folders.calls.size(), 1u) << "no fallback when the folder is known";
        }
        {
            CTableFolders folders;
            c.useFallback(folders);
            EXPECT_EQ((folders.*c.lookup)(), L"/fallback");
        }
        {
            CTableFolders folders;
            try {
                (folders.*c.lookup)();
                ADD_FAILURE() << "no Exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.code(), c.code);
                EXPECT_EQ(e.text(), c.message);
            }
            EXPECT_EQ(folders.calls.size(), 2u) << "one fallback before the failure";
        }
    }
}

TEST(VekExecuteFolders, ThisSystemsDirectories) {
    CShellFolders folders;
    EXPECT_EQ(folders.getCommonAppDataDir(), L"/var/lib");
    EXPECT_EQ(folders.getWindowsDir(), L"/usr");
    EXPECT_EQ(folders.getSystemDir(), L"/usr/bin");
    // The system's own answers: a directory of its standard search path and
    // the directory above it.
    const std::wstring system = folders.getSystemDirectory();
    ASSERT_FALSE(system.empty());
    EXPECT_TRUE(system == L"/bin" || system == L"/usr/bin") << std::string(system.begin(), system.end());
    EXPECT_EQ(folders.getSystemWindowsDirectory(), system == L"/bin" ? L"/" : L"/usr");
}

// A directory that cannot be resolved ends the program with its code and
// message even when no argument names it, and nothing is started.
TEST(VekExecuteMainBody, FailedLookupEndsTheRun) {
    CTestTempDir dir{"vekexecute"};
    const std::string out = dir / "child-argv";
    setenv("VEK_CHILD_OUT", out.c_str(), 1);
    struct Case {
        int missing;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {CShellFolders::kCommonAppData, 252, "Couldn't retrieve common application data directory"},
        {CShellFolders::kWindows, 250, "Couldn't retrieve windows directory"},
        {CShellFolders::kSystem, 251, "Couldn't retrieve system32 directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CTableFolders folders;
        folders.folders = {
            {CShellFolders::kCommonAppData, L"/c"}, {CShellFolders::kWindows, L"/w"}, {CShellFolders::kSystem, L"/s"}};
        folders.folders.erase(c.missing);
        std::ostringstream text;
        EXPECT_EQ(RunVekExecute({Utf8ToWide(VEK_TEST_CHILD), L"plain"}, text, folders), c.exitCode);
        EXPECT_EQ(text.str(), c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    CTableFolders folders;
    folders.folders = {
        {CShellFolders::kCommonAppData, L"/c"}, {CShellFolders::kWindows, L"/w"}, {CShellFolders::kSystem, L"/s"}};
    std::ostringstream text;
    EXPECT_EQ(RunVekExecute({Utf8ToWide(VEK_TEST_CHILD), L"$COMMAPPDATADIR$$WINDIR$$SYSTEM32DIR$"}, text, folders), 0);
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(vektest::ReadChildArgv(out).at(1), "/c/w/s");
    unsetenv("VEK_CHILD_OUT");
}

}  // namespace
