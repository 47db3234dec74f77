/*
 * Checks the splitting and quoting of command lines as plain string functions, then starts real
 * programs through RunProcess and RunProcessWithPipes. The second half rests on the first:
 * arguments are passed as one string, split by the quote rules, and no shell sees them unless it
 * is the program itself. Marker and pid files in a temporary directory show what a child did
 * beyond its output and exit code. The test that changes the caller's SIGPIPE handling restores it
 * before it asserts anything.
 */
#include "CTestTempDir.h"
#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stream is a temporary and closes at the end of its statement. This matters because Linux
// refuses to execute a file that is still open for writing.
void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

// Looks every 10 ms, for ms / 10 rounds: 10000 makes 1000 rounds. The last look catches a file
// that appeared during the final sleep, and is the sole one when ms is below 10.
bool WaitForFile(const std::string& path, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return access(path.c_str(), F_OK) == 0;
}

struct SplitCase {
    const wchar_t* input;
    std::vector<std::wstring> expected;
};

}  // namespace

TEST(ProcessSplitTest, ArgumentsFollowTheWindowsQuoteRules) {
    // Blanks and tabs alone give an empty list, whereas a pair of quotes gives one empty argument.
    // Before a quote, backslashes count in pairs, each pair leaving one, and an odd one left over
    // makes the quote literal: three backslashes and a quote become one backslash and a quote.
    const SplitCase cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"a b  c", {L"a", L"b", L"c"}},
        {L"\ta\tb ", {L"a", L"b"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"x\"a b\"y", {L"xa by"}},
        {L"\"\"", {L""}},
        {L"a \"\" b", {L"a", L"", L"b"}},
        {L"\\\"a", {L"\"a"}},                                              // \"  -> literal quote
        {L"\\\\\"a b\"", {L"\\a b"}},                                      // \\" -> backslash, quote opens
        {L"\\\\\\\"a", {L"\\\"a"}},                                        // \\\" -> backslash and literal quote
        {L"a\\b c\\\\d", {L"a\\b", L"c\\\\d"}},                            // backslashes before other characters stay
        {L"\"a\\\\\" b", {L"a\\", L"b"}},                                  // "a\\" -> a and one backslash, quote closes
        {L"\"C:\\Program Files\\x\\\" y", {L"C:\\Program Files\\x\" y"}},  // \" inside quotes is a quote
        {L"\"a\"\"b c\"", {L"a\"b", L"c"}},  // "" after a quoted run: literal quote, run ends
        {L"\"a\"\"\"b\"", {L"a\"b"}},        // three quotes: literal quote, then a new run
        {L"\"unterminated run", {L"unterminated run"}},
        {L"--name=\"a b\" --x=1", {L"--name=a b", L"--x=1"}},
        {L"\u00e4\u00f6 \"\u00fc \u00df\"", {L"\u00e4\u00f6", L"\u00fc \u00df"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitArguments(c.input), c.expected) << "input: " << WideToUtf8(c.input);
}

// QuoteArgument always quotes, doubles backslashes only before a quote, and
// SplitArguments gives every argument back unchanged.
TEST(ProcessSplitTest, QuoteArgumentWritesWhatTheSplitterGivesBack) {
    // One backslash before a quote becomes 2 * 1 + 1 = 3: two that stand for the backslash and one
    // that escapes the quote.
    const struct {
        std::wstring argument;
        std::wstring quoted;
    } cases[] = {
        {L"plain", L"\"plain\""},
        {L"", L"\"\""},
        {L"a b\tc", L"\"a b\tc\""},
        {L"a\\b", L"\"a\\b\""},          // before another character: as it is
        {L"a\\", L"\"a\\\\\""},          // before the closing quote: doubled
        {L"a\"b", L"\"a\\\"b\""},        // a quote: escaped
        {L"a\\\"b", L"\"a\\\\\\\"b\""},  // backslash and quote: 2n+1
        {L"\u00e4 $(id);`id`|&", L"\"\u00e4 $(id);`id`|&\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << WideToUtf8(c.argument);
        EXPECT_EQ(SplitArguments(L"first " + c.quoted + L" last"),
                  (std::vector<std::wstring>{L"first", c.argument, L"last"}))
            << WideToUtf8(c.quoted);
    }
}

TEST(ProcessSplitTest, TheProgramTokenHasItsOwnRule) {
    const SplitCase cases[] = {
        {L"", {}},
        {L"prog", {L"prog"}},
        {L"  prog a", {L"prog", L"a"}},
        {L"\"/opt/my dir/prog\" --restart", {L"/opt/my dir/prog", L"--restart"}},
        // Backslashes in the program are literal, also before its closing quote.
        {L"\"C:\\dir\\\" a", {L"C:\\dir\\", L"a"}},
        {L"C:\\dir\\prog.exe \"x\\\"y\"", {L"C:\\dir\\prog.exe", L"x\"y"}},
        // Quotes inside an unquoted program are kept.
        {L"pr\"og a", {L"pr\"og", L"a"}},
        {L"\"prog\"arg", {L"prog", L"arg"}},
        {L"\"\" a", {L"", L"a"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.input), c.expected) << "input: " << WideToUtf8(c.input);
}

TEST(ProcessRunTest, WaitingGivesTheExitCode) {
    // With -1 the call waits until the program has ended.
    EXPECT_EQ(RunProcess(L"/bin/sh", L"-c \"exit 7\"", -1), 7);
    EXPECT_EQ(RunProcess(L"/bin/sh -c \"exit 0\"", -1), 0);
    // The shell puts its own pid for $$ and so kills itself. A process ended by a signal has no
    // exit code, so the result is 128 plus the signal number, as shells report it: 128 + 15 = 143.
    EXPECT_EQ(RunProcess(L"\"/bin/sh\" -c \"kill -TERM $$\"", -1), 128 + SIGTERM);
    // A program found in PATH.
    EXPECT_EQ(RunProcess(L"sh", L" -c \"exit 3\"", -1), 3);
    EXPECT_EQ(RunProcess(L" \"/bin/sh\" ", L"-c \"exit 2\"", -1), 2);
}

TEST(ProcessRunTest, ArgumentsReachTheProgramUnchangedAndNoShellRunsThem) {
    const CTestTempDir tmp{"kvprocess"};
    const std::string& dir = tmp.Path();
    const std::string marker = dir + "/injected";
    uint32_t code = 99;
    std::wstring out, err;
    // Split, this is the format [%s] and five arguments. printf uses its format again for each
    // further argument, so every one of them appears in its own brackets and a wrong split would
    // show at once. The quoted semicolon, $HOME and `id` would act if a shell read them.
    const std::wstring args = L"\"[%s]\" \"a b\" c\\\"d \"; touch " + Utf8ToWide(marker) + L"\" '$HOME' `id`";
    ASSERT_TRUE(RunProcessWithPipes(L"/usr/bin/printf", args, L"", 10000, code, out, err));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(out, L"[a b][c\"d][; touch " + Utf8ToWide(marker) + L"]['$HOME'][`id`]");
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell ran the command line";
}

TEST(ProcessRunTest, ProgramsThatCannotStartThrow) {
    // apart chooses between the two forms of RunProcess: program and arguments separately, or one
    // command line. /etc/hostname stands for a file that is there but is not executable.
    const struct {
        std::wstring program;
        bool apart;
    } cases[] = {{L"/nonexistent/prog", true}, {L"no-such-program-kv", false}, {L"", true}, {L"/etc/hostname", true}};
    for (const auto& c : cases) {
        try {
            if (c.apart)
                RunProcess(c.program, L"a", -1);
            else
                RunProcess(c.program + L" a", -1);
            ADD_FAILURE() << "no exception for " << WideToUtf8(c.program);
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), -1);
            EXPECT_EQ(e.text(),
                      L"Application " + c.program + L" couldn't be started. Make sure the filename is correct.");
        }
    }
}

TEST(ProcessRunTest, AnExeNameFallsBackToTheProgramWithoutIt) {
    const CTestTempDir tmp{"kvprocess"};
    const std::string& dir = tmp.Path();
    // Just "tool" exists. Both calls ask for "tool.exe", so the exit code 5 proves that the ending
    // was dropped.
    WriteScript(dir + "/tool", "exit 5");
    EXPECT_EQ(RunProcess(Utf8ToWide(dir + "/tool.exe"), L"", -1), 5);
    EXPECT_EQ(RunProcess(L"\"" + Utf8ToWide(dir) + L"/tool.exe\" x", -1), 5);
}

TEST(ProcessRunTest, WaitZeroReturnsAtOnceAndTheProgramRuns) {
    const CTestTempDir tmp{"kvprocess"};
    const std::string& dir = tmp.Path();
    const std::string marker = dir + "/done";
    WriteScript(dir + "/slow", "sleep 0.3; touch '" + marker + "'; exit 9");
    EXPECT_EQ(RunProcess(Utf8ToWide(dir + "/slow"), L"", 0), 0);
    // This look has to come right after the call, within the 0.3 seconds the script sleeps. The
    // wait below proves that the program ran, and also keeps the directory in place until the
    // script has written its marker.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "RunProcess with 0 waited for the program";
    EXPECT_TRUE(WaitForFile(marker, 10000));
}

TEST(ProcessRunTest, ALimitedWaitGivesMinusOneForARunningProgram) {
    // The limit is in milliseconds: 50 against a sleep of 500. In the next line the program ends
    // well within its limit, and its own exit code comes back.
    EXPECT_EQ(RunProcess(L"/bin/sleep", L"0.5", 50), -1);
    EXPECT_EQ(RunProcess(L"/bin/sh", L"-c \"exit 4\"", 10000), 4);
}

TEST(ProcessRunTest, ChildrenGetDefaultSignalsBackWhileTheCallerIgnoresSigpipe) {
    struct sigaction previous {};
    // An ignored signal stays ignored across exec, unlike one with a handler, so without a reset
    // the child would inherit it. The child is cat, which prints its own status file.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    uint32_t code = 0;
    std::wstring out, err;
    const bool ended = RunProcessWithPipes(L"/bin/cat", L"/proc/self/status", L"", 10000, code, out, err);
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(ended);
    const size_t at = out.find(L"SigIgn:");
    ASSERT_NE(at, std::wstring::npos);
    // The 7 skips "SigIgn:". The mask is hexadecimal with signal n at bit n - 1, so SIGPIPE, 13,
    // is bit 12 or 0x1000.
    const unsigned long long ignored = std::stoull(out.substr(at + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "the child still ignores SIGPIPE";
}

TEST(ProcessPipesTest, OutputErrorsAndExitCodeAreCollected) {
    uint32_t code = 0;
    std::wstring out = L"before:", err;
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/sh", L"-c \"echo out; echo err >&2; exit 4\"", L"", 10000, code, out, err));
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(out, L"before:out\n") << "output is appended";
    EXPECT_EQ(err, L"err\n");
}

TEST(ProcessPipesTest, TheApplicationIsTrimmedOrTakenFromTheArguments) {
    const struct {
        std::wstring application;
        std::wstring arguments;
    } cases[] = {{L" \"/bin/echo\"\t", L"hi"}, {L"", L"/bin/echo hi"}, {L"", L"\"/bin/echo\" hi"}};
    for (const auto& c : cases) {
        uint32_t code = 1;
        std::wstring out, err;
        ASSERT_TRUE(RunProcessWithPipes(c.application, c.arguments, L"", 10000, code, out, err));
        EXPECT_EQ(out, L"hi\n") << WideToUtf8(c.application + L"|" + c.arguments);
        EXPECT_EQ(code, 0u);
    }
}

TEST(ProcessPipesTest, InputIsFedWithAZeroByteAndThenEnds) {
    uint32_t code = 1;
    std::wstring out, err;
    // od sees the input, its zero byte and then the end of its input.
    ASSERT_TRUE(RunProcessWithPipes(L"/usr/bin/od", L"-An -tx1", L"ab\u00e4", 10000, code, out, err));
    EXPECT_EQ(code, 0u);
    std::wstringstream words(out);
    std::vector<std::wstring> bytes;
    for (std::wstring w; words >> w;) bytes.push_back(w);
    // The character U+00E4 reaches the program as UTF-8, the two bytes c3 a4.
    EXPECT_EQ(bytes, (std::vector<std::wstring>{L"61", L"62", L"c3", L"a4", L"00"}));

    // Without input the program reads an empty input at once.
    out.clear();
    // An empty input gets no zero byte either, or wc would count 1.
    ASSERT_TRUE(RunProcessWithPipes(L"/usr/bin/wc", L"-c", L"", 10000, code, out, err));
    EXPECT_EQ(std::stoi(out), 0);
}

TEST(ProcessPipesTest, LargeOutputAndInputAreMovedWhileTheProgramRuns) {
    uint32_t code = 1;
    std::wstring out, err;
    // More than a pipe holds on both outputs at once, and as input.
    const std::wstring script =
        L"-c \"head -c 300000 /dev/zero | tr '\\000' e >&2; head -c 1000000 /dev/zero | tr '\\000' o\"";
    // A Linux pipe holds 64 KiB by default, and the script fills its error output first. A caller
    // that read standard output to its end before turning to the errors would wait forever, as
    // would the script.
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/sh", script, L"", 30000, code, out, err));
    EXPECT_EQ(out, std::wstring(1000000, L'o'));
    EXPECT_EQ(err, std::wstring(300000, L'e'));

    const std::wstring input(500000, L'i');
    out.clear();
    // cat writes while it is still being fed, so sending the whole input before reading anything
    // would block both sides. The zero byte that ends the input comes back as the last character.
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/cat", L"", input, 30000, code, out, err));
    EXPECT_EQ(out, input + L'\0');
}

TEST(ProcessPipesTest, MultiByteCharactersSurviveAnyReadBoundary) {
    uint32_t code = 1;
    std::wstring out, err;
    std::wstring input;
    // The two characters take 2 and 3 bytes in UTF-8, so the input is 60000 * 5 = 300000 bytes. A
    // period of 5 does not line up with buffers whose size is a power of two, so such reads end
    // inside characters, and decoding every piece on its own would spoil them.
    for (int i = 0; i < 60000; ++i) input += L"\u00e4\u20ac";
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/cat", L"", input, 30000, code, out, err));
    EXPECT_EQ(out, input + L'\0');
}

TEST(ProcessPipesTest, AProgramThatRunsTooLongIsEnded) {
    const CTestTempDir tmp{"kvprocess"};
    const std::string& dir = tmp.Path();
    const struct { int timeout; } cases[] = {{300}, {0}};
    for (const auto& c : cases) {
        const std::string pidFile = dir + "/pid" + std::to_string(c.timeout);
        uint32_t code = 12345;
        std::wstring out, err;
        // exec puts sleep in the place of the shell, so the pid written to the file is that of the
        // process the time-out has to end.
        const std::wstring args = L"-c \"echo $$ > " + Utf8ToWide(pidFile) + L"; echo partial; exec sleep 30\"";
        EXPECT_FALSE(RunProcessWithPipes(L"/bin/sh", args, L"", c.timeout, code, out, err));
        EXPECT_EQ(code, 12345u) << "the exit code is not set on a time-out";
        // With a time-out of 0 the program may be ended before it has written anything, so neither
        // its output nor its pid file can be relied on.
        if (c.timeout > 0) {
            EXPECT_EQ(out, L"partial\n");
        }
        std::ifstream pidIn(pidFile);
        pid_t pid = 0;
        if (pidIn >> pid) {
            // Signal 0 sends nothing and just asks whether the process exists. A zombie still
            // exists, so the child must have been reaped as well as killed when the call returns.
            EXPECT_NE(kill(pid, 0), 0) << "the program still runs";
        }
    }
}

TEST(ProcessPipesTest, StartFailuresThrowWithTheNameOfTheProgram) {
    uint32_t code = 0;
    std::wstring out, err;
    try {
        RunProcessWithPipes(L"/nonexistent/ssh", L"-x", L"", 1000, code, out, err);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.text(), L"Application /nonexistent/ssh couldn't be started. Make sure the filename is correct.");
    }
    try {
        // Without an application the message carries the whole argument string, "a b" included,
        // whereas RunProcess names just the program when given a single command line.
        RunProcessWithPipes(L"", L"/nonexistent/scp a b", L"", 1000, code, out, err);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(),
                  L"Application /nonexistent/scp a b couldn't be started. Make sure the filename is correct.");
    }
}
