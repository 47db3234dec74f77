/*
 * Tests a program lock that is held through a file. An AppRunning object takes the lock with
 * lock() and gives it up when it is destroyed, while the static isRunning and runningPid ask about
 * the same name from outside. The tests look at a holder in this process, one in a forked child,
 * and files left behind without a holder.
 */
#include "CTestTempDir.h"
#include "corlibw/AppRunning.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class AppRunningTest : public ::testing::Test {
protected:
    std::wstring lockPath(const char* name) const { return m_dir.WPath(name); }
    CTestTempDir m_dir{"kvapprunning"};
};

}  // namespace

TEST_F(AppRunningTest, TheHolderIsSeenUntilItLetsGo) {
    const std::wstring name = lockPath("prog.lock");
    EXPECT_FALSE(AppRunning::isRunning(name));
    {
        AppRunning holder(name);
        ASSERT_TRUE(holder.lock());
        EXPECT_TRUE(holder.isLocked());
        EXPECT_TRUE(AppRunning::isRunning(name));
        EXPECT_EQ(AppRunning::runningPid(name), getpid());
        // A lock owned by the process as a whole would be granted again here; the refusal must
        // hold between two objects of one process as well.
        AppRunning second(name);
        EXPECT_FALSE(second.lock()) << "two holders of one lock";
        EXPECT_FALSE(second.isLocked());
    }
    EXPECT_FALSE(AppRunning::isRunning(name));
    EXPECT_EQ(AppRunning::runningPid(name), 0);
    EXPECT_NE(access(WideToUtf8(name).c_str(), F_OK), 0) << "the lock file is removed";
}

TEST_F(AppRunningTest, AHolderInAnotherProcessIsSeenAndItsEndReleasesTheLock) {
    const std::wstring name = lockPath("other.lock");
    // The child reports on ready once it has tried the lock, then blocks on release, so the
    // parent's checks run while the lock is surely held.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AppRunning holder(name);
        const char ok = holder.lock() ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char c;
        if (read(release[0], &c, 1) < 0) _exit(3);
        _exit(0);  // ends without unlocking: the kernel drops the lock
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(AppRunning::isRunning(name));
    EXPECT_EQ(AppRunning::runningPid(name), child);
    AppRunning mine(name);
    EXPECT_FALSE(mine.lock());
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // Only after the child has been reaped is it certain that the kernel has dropped its lock.
    waitpid(child, &status, 0);
    // The file is left behind, but nobody holds it.
    EXPECT_FALSE(AppRunning::isRunning(name));
    EXPECT_EQ(AppRunning::runningPid(name), 0) << "a stale pid is not reported";
    // The object that was refused above can try again; a failed lock() does not spoil it.
    EXPECT_TRUE(mine.lock());
    EXPECT_EQ(AppRunning::runningPid(name), getpid());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(AppRunningTest, AStaleFileFromAnEndedProgramIsTakenOver) {
    const std::wstring name = lockPath("stale.lock");
    // The file names a pid but nobody locks it, so neither its presence nor its content may count
    // as a running program.
    std::ofstream(WideToUtf8(name)) << "999999\n";
    EXPECT_FALSE(AppRunning::isRunning(name));
    AppRunning holder(name);
    EXPECT_TRUE(holder.lock());
    EXPECT_EQ(AppRunning::runningPid(name), getpid());
}

TEST(AppRunningNameTest, BareNamesStayInsideTheLockDirectory) {
    const struct {
        const wchar_t* name;
        const char* file;
    } cases[] = {
        {L"Kestova Agent", "Kestova_Agent.lock"},
        {L"..", "_...lock"},
        {L"a\\b:c", "a_b_c.lock"},
        {L"", "_.lock"},
    };
    for (const auto& c : cases) {
        // Blanks, backslashes and colons become "_". A name of dots only gets "_" in front: ".."
        // gives "_" + ".." + ".lock".
        const std::string path = AppRunning::lockFilePath(c.name);
        const size_t slash = path.rfind('/');
        ASSERT_NE(slash, std::string::npos);
        EXPECT_EQ(path.substr(slash + 1), c.file);
        EXPECT_EQ(path.find("/.."), std::string::npos) << path;
    }
    // A full path is used as it stands, without the ".lock" ending.
    EXPECT_EQ(AppRunning::lockFilePath(L"/run/x/agent.pid"), "/run/x/agent.pid");
}

TEST_F(AppRunningTest, ALockFileThatCannotBeMadeThrows) {
    // False from lock() means that another holder has it; a file that cannot be created is an
    // error and throws instead.
    AppRunning holder(lockPath("missing/dir/x.lock"));
    EXPECT_ANY_THROW(holder.lock());
}
