// talvo --list-root against the real server: the children of the root, a
// refused login, an unreadable password file.

#include "ConsoleHarness.h"
#include "TalvosFixture.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child this
// process's environment, including variables set for a test.
extern char** environ;

namespace {

// An exitCode of -1 means that the program could not be started. A child ended by a signal gives
// 128 plus the signal number, for example 137 for signal 9.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs talvo with these arguments; its standard input is the file "input".
Outcome RunTalvo(const std::vector<std::string>& arguments, const CTestTempDir& dir,
                 const std::string& input = "/dev/null") {
    const std::string outFile = (dir / "out.txt").string(), errFile = (dir / "err.txt").string();
    std::vector<std::string> argv = {KV_TALVO_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // posix_spawn wants a null-terminated array of char pointers. They point into the strings of
    // argv, so argv must be complete before this loop and stay unchanged until the call.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as the default the child meets the end of its input at once and can never
    // wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // The files are shared by all runs in the same directory, so they are truncated here and read
    // back into the Outcome before the next run.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome outcome;
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait before the child has ended; only that case is tried
        // again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read after the child has ended, so the output is complete.
    outcome.out = kvtest::ReadTextFile(outFile);
    outcome.err = kvtest::ReadTextFile(errFile);
    return outcome;
}

TEST(ListRootProgram, ListsTheRootsChildrenOrExplainsWhyNot) {
    LoadTestCatalogue();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    CTestTempDir dir;
    // The file ends with a newline that the password does not have, so the login below also shows
    // that the line end is not taken as part of it.
    kvtest::WriteTextFile((dir / "password").string(), std::string(TalvosFixture::kAdminPassword) + "\n");
    kvtest::WriteTextFile((dir / "wrong").string(), "wrong\n");
    kvtest::WriteTextFile((dir / "empty").string(), "");

    const Outcome listed = RunTalvo({"--list-root", "--password-file=" + (dir / "password").string()}, dir);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (uint32_t id : {7172u, 7173u, 7174u, 7175u, 7224u, 7342u})
        EXPECT_NE(listed.out.find(WideToUtf8(FormatText(id)) + "\n"), std::string::npos) << id << ": " << listed.out;
    // Six lines are checked by their message ids; the seventh is the last line, the root group,
    // which the check of the reader's output uses.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 7) << listed.out;

    // A user holding SHOW_EVENTS alone: the events, the repository and the
    // root group.
    {
        // The block ends the administrator's console before the program is started again.
        TestConsole admin;
        ASSERT_EQ(admin.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
        UserAccountRecord account;
        account.name = L"eventreader";
        account.permissions.FromString(L"SHOW_EVENTS");
        ASSERT_TRUE(admin.root().GetServerConnection()->AddUserAccount(account, L"reader-secret"));
    }
    server.WriteConsoleSettings();
    kvtest::WriteTextFile((dir / "reader").string(), "reader-secret\n");
    const Outcome reader =
        RunTalvo({"--list-root", "--login=eventreader", "--password-file=" + (dir / "reader").string()}, dir);
    EXPECT_EQ(reader.exitCode, 0) << reader.err;
    // Cuts the last line out of the first listing. The search starts at size - 2 to pass over the
    // final newline: for "a\nbc\n" (size 5) it starts at 3, finds the newline at 1, and the text
    // from 2 on is "bc\n".
    EXPECT_EQ(reader.out, WideToUtf8(FormatText(7173)) + "\n" + WideToUtf8(FormatText(7175)) + "\n" +
                              listed.out.substr(listed.out.rfind('\n', listed.out.size() - 2) + 1));

    // "-" reads the password from standard input.
    const Outcome piped =
        RunTalvo({"--list-root", "--login=Administrator", "--password-file=-"}, dir, (dir / "password").string());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, listed.out);
    // Standard input is /dev/null here, so no password arrives, and the exit code is the one for a
    // password file that cannot be used.
    const Outcome nothingPiped = RunTalvo({"--list-root", "--password-file=-"}, dir);
    EXPECT_EQ(nothingPiped.exitCode, 2);
    EXPECT_TRUE(nothingPiped.out.empty());

    const Outcome refused = RunTalvo({"--list-root", "--password-file=" + (dir / "wrong").string()}, dir);
    // Exit code 1 stands for a login the server refused, 2 for a password that could not be
    // obtained. Nothing may appear on standard output in either case.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("No session was found for the request, or the login failed."), std::string::npos)
        << refused.err;

    // Empty, missing, or not readable as a file (a directory).
    std::filesystem::create_directories(dir / "a-directory");
    for (const std::string& file :
         {(dir / "empty").string(), (dir / "missing").string(), (dir / "a-directory").string()}) {
        const Outcome bad = RunTalvo({"--list-root", "--password-file=" + file}, dir);
        EXPECT_EQ(bad.exitCode, 2) << file;
        EXPECT_TRUE(bad.out.empty());
    }
}

TEST(ListRootProgram, AMissingOrMalformedCatalogueEndsTheStart) {
    // The program and its libraries in a directory of their own, with or
    // without a catalogue.
    for (const char* catalogue : {static_cast<const char*>(nullptr), "7017=Error\nnot a record\n"}) {
        // A fresh directory in each round, so that no catalogue or log of the first round can
        // satisfy the second.
        CTestTempDir dir;
        const std::filesystem::path programDir = std::filesystem::path(KV_TALVO_PROGRAM).parent_path();
        // The program is copied, not linked, so its own path lies in the new directory even when
        // links are resolved.
        std::filesystem::copy_file(KV_TALVO_PROGRAM, dir / "talvo");
        for (const auto& entry : std::filesystem::directory_iterator(programDir)) {
            const std::string name = entry.path().filename().string();
            // ".so" may stand anywhere after the prefix, so versioned names such as libx.so.1 are
            // linked too.
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
                std::filesystem::create_symlink(entry.path(), dir / name);
        }
        // The null entry writes nothing and gives the missing catalogue. The other has one good
        // record followed by a line that is none.
        if (catalogue) kvtest::WriteTextFile((dir / "talvo-messages.txt").string(), catalogue);
        kvtest::WriteTextFile((dir / "registry.ini").string(),
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" +
                                  (dir / "data").string() + "\n");
        // Must be set before the spawn, since the child gets its environment at that moment. The
        // settings file sends the data path into this directory.
        CScopedEnv registry("ORLANI_REGISTRY", (dir / "registry.ini").string());
        kvtest::WriteTextFile((dir / "password").string(), "x\n");
        const std::string program = (dir / "talvo").string();
        std::vector<std::string> argv = {program, "--list-root", "--password-file=" + (dir / "password").string()};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const std::string errFile = (dir / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the error output is redirected; the child shares the test's input and standard
        // output.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // WEXITSTATUS means something only after a normal exit, so an end by a signal fails here
        // and is not taken for an exit code.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = kvtest::ReadTextFile(errFile);
        EXPECT_NE(err.find("talvo-messages.txt"), std::string::npos) << err;
        // The log lies under the data path from the settings file, so the program must have read
        // its settings, and made the folders, before it gave up on the catalogue.
        const std::string log = kvtest::ReadTextFile((dir / "data/logs/console.log").string());
        EXPECT_NE(log.find("talvo-messages.txt"), std::string::npos) << log;
    }
}

}  // namespace
