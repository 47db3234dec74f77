// The argument-vector runner: a secret on descriptor 3 only, bounded outputs
// and the whole process group killed at the time-out.
#include "corlibw/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Gone, or a zombie that only waits for its new parent to reap it.
bool ProcessEnded(pid_t pid) {
    // The first three fields are the pid, the name in parentheses and the state. Splitting at
    // blanks suits names without blanks, such as (sleep). A file that cannot be read counts as a
    // process that is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

// Prepares a run of /bin/sh without starting it, so that a test can still set the secret, the
// input or the limit. Characters are widened one by one, so scripts must be ASCII.
ArgvRun Shell(const std::string& script, int timeoutMs = 10000) {
    ArgvRun run;
    run.argv = {L"/bin/sh", L"-c", std::wstring(script.begin(), script.end())};
    run.timeoutMs = timeoutMs;
    return run;
}

TEST(ProcessArgvRunTest, TheSecretIsReadableOnDescriptorThreeAndInputOnStandardInput) {
    // Both texts end in a line feed because read takes a line and strips its end. The shell then
    // copies its own command line to the error output, where the secret must not show up.
    ArgvRun run = Shell("read s <&3; read i; printf '%s|%s' \"$s\" \"$i\"; tr -d x </proc/$$/cmdline >&2");
    run.secret = "pass word\n";
    run.input = "typed\n";
    uint32_t code = 99;
    std::string out, err;
    ASSERT_TRUE(RunArgvWithPipes(run, code, out, err));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(out, "pass word|typed");
    EXPECT_EQ(err.find("pass word"), std::string::npos) << "the secret stood in the argument vector";
}

TEST(ProcessArgvRunTest, NoDescriptorOfTheCallerLeaksAndTheProgramHasNoTerminal) {
    // Open without close-on-exec, as a careless caller might leave one.
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const std::string n = std::to_string(leaked);
    // Descriptor 3 must be closed as well, since no secret is set. If nothing is wrong, the
    // session id from ps is the whole output, and std::stol can read it below.
    ArgvRun run = Shell("for f in 3 " + n +
                        "; do if [ -e /proc/$$/fd/$f ]; then echo fd$f; fi; done; "
                        "if tty -s; then echo tty; fi; ps -o sid= -p $$");
    uint32_t code = 99;
    std::string out, err;
    const bool ended = RunArgvWithPipes(run, code, out, err);
    close(leaked);
    ASSERT_TRUE(ended);
    EXPECT_EQ(out.find("fd"), std::string::npos) << out;
    EXPECT_EQ(out.find("tty"), std::string::npos);
    EXPECT_NE(std::stol(out), static_cast<long>(getsid(0))) << "the program shares the caller's session";
}

TEST(ProcessArgvRunTest, OutputsAreBoundedButReadToTheEnd) {
    // What exceeds the limit must still be read and dropped. If reading stopped after 1000 bytes,
    // the pipe would fill and the script would hang before "echo done".
    ArgvRun run = Shell("head -c 3000000 /dev/zero | tr '\\0' e >&2; echo done");
    run.outputLimit = 1000;
    uint32_t code = 99;
    std::string out, err;
    ASSERT_TRUE(RunArgvWithPipes(run, code, out, err));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(err.size(), 1000u);
    EXPECT_EQ(out, "done\n");
}

TEST(ProcessArgvRunTest, AtTheTimeOutTheWholeProcessGroupIsKilled) {
    // The grandchild writes its pid, then sleeps; the group's end ends it too.
    ArgvRun run = Shell("sleep 300 & echo $!; wait", 500);
    uint32_t code = 99;
    std::string out, err;
    EXPECT_FALSE(RunArgvWithPipes(run, code, out, err));
    // Output read before the time-out is kept, so the pid is there although the run failed.
    const pid_t grandchild = static_cast<pid_t>(std::stol(out));
    bool gone = false;
    // A killed process may take a moment to disappear. The loop waits about 2 seconds at most, far
    // less than the 300 of the sleep, so a natural end cannot pass for a kill.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ProcessEnded(grandchild);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the program's child outlived the time-out";
}

TEST(ProcessArgvRunTest, AProgramThatCannotStartThrows) {
    ArgvRun run;
    run.argv = {L"/nonexistent/kv-program"};
    run.timeoutMs = 1000;
    uint32_t code = 0;
    std::string out, err;
    EXPECT_ANY_THROW(RunArgvWithPipes(run, code, out, err));
    run.argv.clear();
    EXPECT_ANY_THROW(RunArgvWithPipes(run, code, out, err));
}

}  // namespace
