// The parts of a Windows deployment that need no target: the setup-log
// reader, the bounded service waits, the argv that Samba's "net" gets and
// the share paths.
#include "jobs/CAgentWindowsServiceInstaller.h"
#include "service/CRemoteServiceConnection.h"
#include "service/CSambaServiceControl.h"
#include "service/CSmbAdminShare.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// ---- setup.log -------------------------------------------------------------

// Feeds the reader the way the installer does: each pass reads from its
// offset what the file holds by then.
std::vector<std::wstring> ReadInPasses(const std::vector<std::string>& growth) {
    CSetupLogReader reader;
    std::string file;
    std::vector<std::wstring> lines;
    for (const std::string& more : growth) {
        file += more;
        const size_t offset = static_cast<size_t>(reader.Offset());
        EXPECT_LE(offset, file.size());
        reader.Consume(file.substr(offset, CSetupLogReader::kMaxReadBytes), lines);
    }
    return lines;
}

std::string Utf16(const std::u16string& text, bool mark = true) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(SetupLogReader, HandsOutWholeNewLinesOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> growth;
        std::vector<std::wstring> lines;
    };
    const std::string longLine(CSetupLogReader::kMaxLineBytes + 10, 'x');
    const std::vector<Case> cases = {
        {"lines once each", {"a\r\nb\n", "c\n"}, {L"a", L"b", L"c"}},
        {"a line ended in a later pass", {"ERR", "OR: late\r", "\n"}, {L"ERROR: late"}},
        {"UTF-16 with mark", {Utf16(u"one\r\ntwo\r\n")}, {L"one", L"two"}},
        {"the mark split over two passes", {"\xFF", Utf16(u"x\n").substr(1)}, {L"x"}},
        {"UTF-16 unit split over two passes", {Utf16(u"ab\n").substr(0, 5), Utf16(u"ab\n").substr(5)}, {L"ab"}},
        {"a lone surrogate", {Utf16(u"a\xD800z\n")}, {L"a\xFFFDz"}},
        {"NUL bytes and control characters", {std::string("a\0b\tc\n", 6)}, {L"a b c"}},
        {"no line end at all: nothing", {std::string(1000, 'y')}, {}},
        // A line without end longer than the bound counts as ended there,
        // so the reader never stalls and never holds more than the bound;
        // what it hands out is cut to the 1024 characters of a parameter.
        {"a huge line", {longLine, "\n"}, {std::wstring(1024, L'x'), L"xxxxxxxxxx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadInPasses(c.growth), c.lines);
    }
}

TEST(SetupLogReader, OnlyALongEnoughErrorLineFails) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"ERROR: disk full", true}, {L"Error x", true},    {L"error!", true}, {L"ERROR", false},
        {L"ERRO x", false},          {L" ERROR: x", false}, {L"", false},      {L"Copying ERROR", false},
    };
    for (const auto& [line, fails] : cases) EXPECT_EQ(CSetupLogReader::IsErrorLine(line), fails) << WideToUtf8(line);
}

// ---- the bounded waits of the service control -------------------------------

class ScriptedControl : public IRemoteServiceControl {
public:
    std::deque<uint32_t> states;  // what each QueryState answers; 0 stands for "no such service"
    uint32_t queryError = 0;
    int queries = 0;
    uint32_t Open(const CIpAddress&, const std::wstring&, const std::wstring&) override { return 0; }
    void Close() override {}
    uint32_t QueryState(const std::wstring&, uint32_t& state) override {
        ++queries;
        if (queryError != 0) return queryError;
        const uint32_t next = states.empty() ? kStateStartPending : states.front();
        if (states.size() > 1) states.pop_front();
        if (next == 0) return 1060;
        state = next;
        return 0;
    }
    uint32_t Create(const std::wstring&, const std::wstring&, const std::wstring&) override { return 0; }
    uint32_t Start(const std::wstring&) override { return 0; }
    uint32_t Stop(const std::wstring&) override { return 0; }
    uint32_t Delete(const std::wstring&) override { return 0; }
};

TEST(RemoteServiceWaits, PollAHundredTimesThenGiveTheWaitTimeOut) {
    struct Case {
        const char* name;
        std::deque<uint32_t> states;
        uint32_t queryError;
        bool start;
        uint32_t expected;
        int sleeps;
    };
    const std::vector<Case> cases = {
        {"runs at the third poll", {2, 2, 4}, 0, true, 0, 3},
        {"never runs", {2}, 0, true, 258, 100},
        {"the query fails", {}, 5, true, 5, 1},
        {"stops at once", {1}, 0, false, 0, 1},
        {"never stops", {3}, 0, false, 258, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = std::make_unique<ScriptedControl>();
        control->states = c.states;
        control->queryError = c.queryError;
        int sleeps = 0;
        CRemoteServiceConnection connection(std::move(control), [&sleeps](uint32_t ms) {
            EXPECT_EQ(ms, 100u);
            ++sleeps;
        });
        ASSERT_EQ(connection.Open(CIpAddress::Resolve(L"127.0.0.1"), L"u", L"p"), 0u);
        EXPECT_EQ(c.start ? connection.StartThenWait(L"S") : connection.StopThenWait(L"S"), c.expected);
        EXPECT_EQ(sleeps, c.sleeps);
    }
}

TEST(RemoteServiceWaits, WaitServiceGoneCountsTheTimeDown) {
    struct Case {
        std::deque<uint32_t> states;  // 0: gone
        int32_t timeoutMs;
        bool gone;
        int sleeps;
    };
    const std::vector<Case> cases = {
        {{0}, 1, true, 0},                                   // already gone: true for any time above 0
        {{0}, 0, false, 0},                                  // no time at all
        {{4, 4, 0}, 5000, true, 2}, {{4}, 5000, false, 50},  // still there after 50 steps of 100 ms
        {{4, 0}, 100, false, 1},                             // gone, but with no time left
    };
    for (const Case& c : cases) {
        auto control = std::make_unique<ScriptedControl>();
        control->states = c.states;
        int sleeps = 0;
        CRemoteServiceConnection connection(std::move(control), [&sleeps](uint32_t) { ++sleeps; });
        ASSERT_EQ(connection.Open(CIpAddress::Resolve(L"127.0.0.1"), L"u", L"p"), 0u);
        EXPECT_EQ(connection.WaitServiceGone(L"S", c.timeoutMs), c.gone) << c.timeoutMs;
        EXPECT_EQ(sleeps, c.sleeps) << c.timeoutMs;
    }
}

// ---- the argv of "net rpc service" -----------------------------------------

// A "net" first on PATH that records its argv, the mode and content of the
// authentication file it was given, and answers as told.
class RecordingNet : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = dir.Dir("bin");
        std::ofstream script(bin / "net");
        script << "#!/bin/sh\n"
                  "log=\""
               << (dir / "calls").string()
               << "\"\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
                  "echo -- >> \"$log\"\n"
                  "prev=''\n"
                  "for a in \"$@\"; do\n"
                  "  if [ \"$prev\" = -A ]; then stat -c %a \"$a\" >> \"$log\"; cat \"$a\" >> \"$log\"; fi\n"
                  "  prev=\"$a\"\n"
                  "done\n"
                  "echo == >> \"$log\"\n"
                  "cat \""
               << (dir / "answer").string()
               << "\" 2>/dev/null\n"
                  "exit $(cat \""
               << (dir / "exit").string() << "\" 2>/dev/null || echo 0)\n";
        script.close();
        ::chmod((bin / "net").c_str(), 0755);
        path = std::make_unique<CScopedEnv>("PATH", bin.string() + ":" + ::getenv("PATH"));
    }
    void Answer(const std::string& text, int exitCode) {
        std::ofstream(dir / "answer", std::ios::trunc) << text;
        std::ofstream(dir / "exit", std::ios::trunc) << exitCode;
    }
    std::string Calls() { return ReadAll(dir / "calls"); }

    CTestTempDir dir{"kvnet"};
    std::unique_ptr<CScopedEnv> path;
};

TEST_F(RecordingNet, EachCallGetsTheAddressAndAPrivateAuthenticationFile) {
    CSambaServiceControl control;
    Answer("", 0);
    ASSERT_EQ(control.Open(CIpAddress::Resolve(L"127.0.0.1"), L"CORP\\admin", L"p w'\"$(x)"), 0u);
    ASSERT_EQ(control.Create(L"AgentInstaller", L"AgentInstaller",
                             L"c:\\$orlani$temp\\AgentInstaller.exe --installer=Agent Setup.exe"),
              0u);
    // One block per call: its argv, then the mode and content of the file after -A.
    const std::string calls = Calls();
    std::vector<std::pair<std::vector<std::string>, std::string>> blocks;
    size_t pos = 0;
    while (pos < calls.size()) {
        const size_t argvEnd = calls.find("--\n", pos);
        const size_t blockEnd = calls.find("==\n", pos);
        ASSERT_NE(blockEnd, std::string::npos);
        std::vector<std::string> argv;
        std::istringstream lines(calls.substr(pos, argvEnd - pos));
        for (std::string line; std::getline(lines, line);) argv.push_back(line);
        blocks.emplace_back(argv, calls.substr(argvEnd + 3, blockEnd - argvEnd - 3));
        pos = blockEnd + 3;
    }
    ASSERT_EQ(blocks.size(), 2u);
    // Each call has an authentication file of its own, gone after the call.
    for (auto& block : blocks) {
        ASSERT_FALSE(block.first.empty());
        const std::string authPath = block.first.back();
        EXPECT_NE(authPath.find("/kv-smbauth-"), std::string::npos) << authPath;
        EXPECT_FALSE(fs::exists(authPath)) << authPath;
        block.first.pop_back();
        // The credentials only in that 0600 file, never in the argv.
        EXPECT_EQ(block.second, "600\ndomain=CORP\nusername=admin\npassword=p w'\"$(x)\n");
        for (const std::string& argument : block.first) EXPECT_EQ(argument.find("p w'"), std::string::npos);
    }
    EXPECT_EQ(blocks[0].first, (std::vector<std::string>{"rpc", "service", "list", "-I", "127.0.0.1", "-A"}));
    EXPECT_EQ(blocks[1].first,
              (std::vector<std::string>{"rpc", "service", "create", "AgentInstaller", "AgentInstaller",
                                        "c:\\$orlani$temp\\AgentInstaller.exe --installer=Agent Setup.exe", "-I",
                                        "127.0.0.1", "-A"}));
}

TEST_F(RecordingNet, AnswersBecomeWindowsCodes) {
    CSambaServiceControl control;
    Answer("", 0);
    ASSERT_EQ(control.Open(CIpAddress::Resolve(L"127.0.0.1"), L"", L""), 0u);
    EXPECT_NE(Calls().find("--use-kerberos=required\n"), std::string::npos);
    EXPECT_EQ(Calls().find("-A\n"), std::string::npos);
    struct Case {
        std::string answer;
        int exitCode;
        uint32_t code;
        uint32_t state;
    };
    const std::vector<Case> cases = {
        {"AgentInstaller service is running.\nConfiguration details:\n", 0, 0, 4},
        {"AgentInstaller service is stopped.\n", 0, 0, 1},
        {"Failed to open service.  [WERR_SERVICE_DOES_NOT_EXIST]\n", 255, 1060, 0},
        {"Could not connect to server 127.0.0.1\nConnection failed: NT_STATUS_LOGON_FAILURE\n", 255, 1326, 0},
        {"Failed to open service.  [WERR_ACCESS_DENIED]\n", 255, 5, 0},
        {"Could not connect to server\nConnection failed: NT_STATUS_CONNECTION_REFUSED\n", 255, 53, 0},
    };
    for (const Case& c : cases) {
        Answer(c.answer, c.exitCode);
        uint32_t state = 0;
        EXPECT_EQ(control.QueryState(L"AgentInstaller", state), c.code) << c.answer;
        if (c.code == 0) {
            EXPECT_EQ(state, c.state) << c.answer;
        }
    }
    // Names that could read as options or carry line breaks never reach net.
    const std::string before = Calls();
    EXPECT_EQ(control.Start(L"--help"), 87u);
    EXPECT_EQ(control.Create(L"A", L"A", L"c:\\x.exe\n--other"), 87u);
    EXPECT_EQ(Calls(), before);
}

// ---- share paths -------------------------------------------------------------

TEST(AdminSharePaths, OnlyPlainNamesOnTheHostsDriveShare) {
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"\\\\10.1.2.3\\C$\\$orlani$temp\\setup.log", "smb://10.1.2.3/C$/$orlani$temp/setup.log"},
        {L"\\\\10.1.2.3\\c$\\a b\\100%.txt", "smb://10.1.2.3/C$/a%20b/100%25.txt"},
        {L"\\\\10.1.2.3\\C$", "smb://10.1.2.3/C$"},
        {L"//10.1.2.3/C$/x/", "smb://10.1.2.3/C$/x"},
        {L"\\\\10.1.2.3\\C$\\..\\x", ""},
        {L"\\\\10.1.2.3\\D$\\x", ""},
        {L"\\\\10.9.9.9\\C$\\x", ""},
        {L"\\\\10.1.2.3\\C$\\a?b", ""},
        {L"\\\\10.1.2.3\\C$\\a\nb", ""},
    };
    for (const auto& [path, url] : cases) {
        std::string got;
        const bool ok = CSmbAdminShare::ShareUrl(L"10.1.2.3", path, got);
        EXPECT_EQ(ok, !url.empty()) << WideToUtf8(path);
        if (ok) {
            EXPECT_EQ(got, url) << WideToUtf8(path);
        }
    }
}

TEST(AdminSharePaths, ErrnoBecomesTheWindowsCodeOfTheMessages) {
    struct Case {
        int error;
        bool connecting;
        uint32_t code;
    };
    for (const Case& c : std::vector<Case>{{EACCES, false, 5},
                                           {EPERM, true, 1326},
                                           {ENOENT, true, 53},
                                           {ENOENT, false, 2},
                                           {ECONNREFUSED, true, 53},
                                           {EINVAL, false, 87},
                                           {ENAMETOOLONG, false, 123},
                                           {ENOSPC, false, 112}})
        EXPECT_EQ(CSmbAdminShare::WindowsErrorFromErrno(c.error, c.connecting), c.code) << c.error;
}

}  // namespace
