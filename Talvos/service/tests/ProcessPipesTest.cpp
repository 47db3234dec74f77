#include "service/ExitCode.h"
#include "service/ServerProcess.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

class ProcessPipes : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvprocessXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Runs a shell script (the test's own text, never outside input).
    bool Shell(const std::string& script, const std::wstring& input, int timeoutMs, uint32_t& exitCode,
               std::wstring& output, std::wstring& errors) {
        return RunProcessWithPipes(L"/bin/sh", L"-c \"" + Utf8ToWide(script) + L"\"", input, timeoutMs, exitCode,
                                   output, errors);
    }
    std::filesystem::path m_dir;
};

}  // namespace

TEST_F(ProcessPipes, LargeOutputIsDrainedWhileTheProgramRuns) {
    uint32_t exitCode = 99;
    std::wstring output = L"before:", errors;
    // 300 KiB on standard output and 100 KiB on standard error, far more than a pipe holds.
    ASSERT_TRUE(Shell("head -c 307200 /dev/zero | tr '\\0' a; head -c 102400 /dev/zero | tr '\\0' e >&2; exit 7", L"",
                      60000, exitCode, output, errors));
    EXPECT_EQ(exitCode, 7u);
    // (Compared as a whole, reported by size, so that a failure does not print 400 KiB.)
    EXPECT_TRUE(output == L"before:" + std::wstring(307200, L'a')) << output.size() << " characters";
    EXPECT_TRUE(errors == std::wstring(102400, L'e')) << errors.size() << " characters";
}

TEST_F(ProcessPipes, LargeInputIsWrittenWhileTheOutputIsRead) {
    // The program echoes its input: 200 KiB in and out at once, which a runner
    // that writes all input before reading would dead-lock on.
    std::wstring input;
    for (int i = 0; i < 200 * 1024; ++i) input.push_back(static_cast<wchar_t>(L'a' + i % 26));
    uint32_t exitCode = 99;
    std::wstring output, errors;
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/cat", L"", input, 60000, exitCode, output, errors));
    EXPECT_EQ(exitCode, 0u);
    // The input is followed by one zero byte.
    EXPECT_TRUE(output == input + std::wstring(1, L'\0')) << output.size() << " characters";
}

TEST_F(ProcessPipes, TimeOutKillsTheProgram) {
    const std::string pidFile = (m_dir / "pid").string();
    uint32_t exitCode = 99;
    std::wstring output, errors;
    EXPECT_FALSE(Shell("echo started; echo $$ > " + pidFile + "; exec sleep 60", L"", 1000, exitCode, output, errors));
    EXPECT_EQ(exitCode, 99u);  // not set
    EXPECT_EQ(output, L"started\n");
    std::ifstream in(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // Killed and reaped: the process is gone.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    EXPECT_FALSE(Shell("exit 0", L"", 0, exitCode, output, errors));  // a time-out of 0 ends it at once
}

TEST_F(ProcessPipes, StartFailures) {
    uint32_t exitCode = 0;
    std::wstring output, errors;
    try {
        RunProcessWithPipes(L"/no/such/program", L"", L"", 1000, exitCode, output, errors);
        FAIL() << "started";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), L"Application /no/such/program couldn't be started. Make sure the filename is correct.");
        EXPECT_EQ(e.code(), -1);
    }
    // The arguments are never a shell text: a ; is just a character of them.
    ASSERT_TRUE(RunProcessWithPipes(L"/bin/echo", L"a;touch " + Utf8ToWide((m_dir / "x").string()), L"", 10000,
                                    exitCode, output, errors));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x"));
}

TEST(ReadPipeText, AppendsWhatWaitsWithoutBlocking) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::wstring text = L">";
    ReadPipeText(fds[0], text);  // nothing waits: returns at once
    EXPECT_EQ(text, L">");
    const std::string bytes = "gr\xc3\xbc\xc3\x9f " + std::string(5000, 'x');
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ReadPipeText(fds[0], text);
    EXPECT_EQ(text, L">" + Utf8ToWide(bytes));
    close(fds[1]);
    ReadPipeText(fds[0], text);  // end of file
    EXPECT_EQ(text, L">" + Utf8ToWide(bytes));
    close(fds[0]);
}

TEST(ExitCode, MapsEveryCodeIntoOneByte) {
    struct Case {
        int64_t code;
        int exit;
    };
    const Case cases[] = {
        {0, 0},    {1, 1},   {255, 255}, {-1, 255},       {-255, 1},
        {-256, 1}, {256, 1}, {30011, 1}, {0x20007547, 1}, {INT64_MIN, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ToProcessExitCode(c.code), c.exit) << c.code;
    static_assert(ToProcessExitCode(-1) == 255);
}
