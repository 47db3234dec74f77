// DsnMaker: its command line, driver choice and attributes, and the program
// itself against a system ODBC directory of the test (ODBCSYSINI), with the
// data sources it makes used for real connections.

#include "KvLoopback.h"
#include "CDsnMaker.h"
#include "CDsnMakerSettings.h"
#include "CTestDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

extern char** environ;

namespace {

using kvtest::ReadTextFile;

// The drivers of the test's installer: Debian's and one of another family.
const char* const kDrivers =
    "[PostgreSQL ANSI]\nDescription=PostgreSQL ODBC driver (ANSI version)\nDriver=psqlodbca.so\n\n"
    "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode version)\nDriver=psqlodbcw.so\n\n"
    "[SQLite]\nDescription=SQLite ODBC Driver\nDriver=libsqliteodbc.so\n\n"
    "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n\n"
    "[MySQL ODBC 8.0 Unicode Driver]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libmyodbc8w.so\n";

struct RunResult {
    // This remains when the program could not be started, so such a run cannot pass for any exit
    // code of DsnMaker.
    int exitCode = -1;
    std::string output;
};

// A system ODBC directory of the test: odbcinst.ini with the drivers above
// and an empty odbc.ini, as an installation has them.
class DsnMakerProgramTest : public ::testing::Test {
protected:
    // Each test gets a directory of its own. The empty odbc.ini has to be there: without it the
    // installer refuses to create a data source, as a case of ExitCodes shows.
    void SetUp() override {
        m_dir = std::make_unique<CTestTempDir>();
        WriteDrivers(kDrivers);
        std::ofstream(OdbcIni()).flush();
    }

    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is in the file before a program is started.
    void WriteDrivers(const std::string& text) { std::ofstream(m_dir->Path() + "/odbcinst.ini") << text; }
    std::string OdbcIni() const { return m_dir->Path() + "/odbc.ini"; }
    // Reads the file anew at each call, so a text kept from before a run can be compared with the
    // one after it.
    std::string DataSources() const { return ReadTextFile(OdbcIni()); }

    std::vector<std::string> Environment() const {
        // This is the program's entire environment; nothing of the test process is passed on. HOME
        // points to the test directory as well, so the ODBC files of the user who runs the tests
        // play no part.
        std::vector<std::string> env = {"ODBCSYSINI=" + m_dir->Path(), "HOME=" + m_dir->Path(), "PATH=/usr/bin:/bin"};
        return env;
    }

    // Runs DsnMaker in the test directory; with a terminal, answer is typed
    // into it once the prompt appears.
    RunResult Run(const std::vector<std::string>& arguments, bool terminal = false, const std::string& answer = "") {
        // args and env hold only pointers into the strings of argv and envText. Both string
        // vectors must be complete before the pointers are taken, and must live until the spawn,
        // because growing them could move the strings. A null pointer ends each array, as
        // posix_spawn requires.
        std::vector<std::string> argv = {DSNMAKER_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<std::string> envText = Environment();
        std::vector<char*> env;
        for (std::string& entry : envText) env.push_back(entry.data());
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the child changes its directory. A relative database name is completed with the
        // directory DsnMaker runs in, so the file lands in the test directory.
        posix_spawn_file_actions_addchdir_np(&actions, m_dir->Path().c_str());
        int master = -1;
        int slave = -1;
        int pipeFds[2] = {-1, -1};
        if (terminal) {
            EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            // All three standard streams become the terminal, so the program finds a terminal on
            // its input, and what it prints can be read from the master side.
            for (int fd : {0, 1, 2}) posix_spawn_file_actions_adddup2(&actions, slave, fd);
            posix_spawn_file_actions_addclose(&actions, master);
        } else {
            EXPECT_EQ(pipe(pipeFds), 0);
            // The input is opened explicitly, because the tests themselves may be started from a
            // terminal, which the child would inherit. With /dev/null the driver choice counts as
            // cancelled.
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            // Both output streams go into one pipe, so error messages also show up in
            // result.output.
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        pid_t pid = 0;
        int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        RunResult result;
        if (rc != 0) {
            ADD_FAILURE() << "DsnMaker did not start";
            return result;
        }
        int readFd = terminal ? master : pipeFds[0];
        // The parent must give up its copy of the child's end. While any copy of the writing end
        // is open, the pipe reports no end of output, and the loop below would wait for the whole
        // timeout after the program has ended.
        if (terminal)
            close(slave);
        else
            close(pipeFds[1]);
        bool answered = false;
        char buffer[4096];
        for (;;) {
            pollfd poller{readFd, POLLIN, 0};
            // The limit of 20 seconds applies to each wait for more output, not to the whole run.
            // A timeout and an error both end the reading.
            if (poll(&poller, 1, 20000) <= 0) break;
            ssize_t n = read(readFd, buffer, sizeof(buffer));
            if (n <= 0) break;  // end of the output (EIO on a terminal whose program ended)
            result.output.append(buffer, static_cast<size_t>(n));
            // The search covers all the output so far, because one read may bring only a piece of
            // the prompt. The answer is typed once and in full: of "7\n1\n" the first prompt reads
            // the 7, and the 1 is already waiting when the program asks again.
            if (terminal && !answered && result.output.find("cancel: ") != std::string::npos) {
                answered = true;
                if (answer == "<end>") {
                    // The terminal turns this byte into an end of input only in its line mode and
                    // at the start of a line, so it is sent alone, with nothing typed before it.
                    char end = 4;  // Ctrl-D: the end of the input
                    EXPECT_EQ(write(master, &end, 1), 1);
                } else {
                    EXPECT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
                }
            }
        }
        close(readFd);
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal gives 128 plus its number, as in a shell: signal 11 gives
        // 139. That keeps a crash apart from the exit codes 0 to 4.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    // Connects through a data source of the test directory and runs a statement.
    std::string Connect(const std::string& connectionString, const std::string& sql) {
        // Here the driver manager runs inside the test process, so the variable has to be set in
        // this process and not just in a child's environment. It is removed again at the end,
        // whether or not the connection succeeded. The result is empty on success and otherwise
        // names the step that failed.
        setenv("ODBCSYSINI", m_dir->Path().c_str(), 1);
        SQLHENV env = SQL_NULL_HANDLE;
        SQLHDBC dbc = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC version must be set before a connection handle is allocated; the driver manager
        // refuses the allocation otherwise.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // The ODBC functions take pointers to characters that are not const, so the text is copied
        // into a string that may be written to. The same holds for the query below.
        std::string text = connectionString;
        std::string failure;
        // Without prompting, the connection string and the data source must hold all that is
        // needed. A missing value makes the call fail instead of opening a dialog that would block
        // the test.
        if (!SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT))) {
            failure = "connect failed";
        } else {
            SQLHSTMT statement = SQL_NULL_HANDLE;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
            std::string query = sql;
            if (!SQL_SUCCEEDED(SQLExecDirectA(statement, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS)))
                failure = "statement failed";
            // Handles are released from the inside out: the statement, the connection after its
            // disconnect, then the environment. A connection still open could not be freed.
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            SQLDisconnect(dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        unsetenv("ODBCSYSINI");
        return failure;
    }

    std::unique_ptr<CTestTempDir> m_dir;
};

}  // namespace

TEST_F(DsnMakerProgramTest, CreatesTheSqliteDataSourceAndDeletesIt) {
    // No -d is given, so the database is the default "ev_host". That is a relative name, which the
    // check of the full path below relies on. "SQLite3" equals an installed name, so no choice is
    // needed.
    RunResult created = Run({"-n", "ev_host", "-o", "SQLite3", "-s"});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    const std::string ini = DataSources();
    EXPECT_NE(ini.find("[ev_host]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Driver=SQLite3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Description=This is the DSN for the Kestova Event Manager"), std::string::npos) << ini;
    // The database file is named with its full path: the directory DsnMaker ran in.
    EXPECT_NE(ini.find("Database=" + m_dir->Path() + "/ev_host"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("kd_tpw"), std::string::npos) << "the password is not stored: " << ini;

    // The event database's connection string reaches the database through it.
    EXPECT_EQ(Connect("UID=ev_host;PWD=kd_tpw;DSN=ev_host", "CREATE TABLE Probe (X INT)"), "");
    struct stat status {};
    // The statement before this one makes SQLite write the file. Finding it at this path shows
    // that the connection used the Database key of the data source and not some other place.
    EXPECT_EQ(stat((m_dir->Path() + "/ev_host").c_str(), &status), 0);

    RunResult deleted = Run({"-n", "ev_host", "-l"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
    EXPECT_EQ(DataSources().find("[ev_host]"), std::string::npos) << DataSources();
    // The name is gone by now, so the same command ends with kDeleteFailed: a second deletion is
    // not taken for a success.
    EXPECT_EQ(Run({"-n", "ev_host", "-l"}).exitCode, 2);
}

TEST_F(DsnMakerProgramTest, CreatesAPostgresqlDataSourceThatConnects) {
    std::string why = CPgTestCluster::Unavailable();
    // Without a PostgreSQL server for the test this is reported as skipped, together with the
    // reason, and not as a failure.
    if (!why.empty()) GTEST_SKIP() << why;
    CPgTestCluster& cluster = CTestDatabase::Cluster();
    // The full driver name is given, so ChooseDriver takes it as equal and does not ask, although
    // "PostgreSQL ANSI" is installed beside it. The port is that of the test's own cluster.
    RunResult created =
        Run({"-n", "ev_host", "-o", "PostgreSQL Unicode", "-h", "127.0.0.1", "-r", std::to_string(cluster.Port()), "-u",
             "postgres", "-p", cluster.Password(), "-d", "postgres", "-s"});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    const std::string ini = DataSources();
    EXPECT_NE(ini.find("Driver=PostgreSQL Unicode"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Servername=127.0.0.1"), std::string::npos) << ini;
    EXPECT_EQ(ini.find(cluster.Password()), std::string::npos) << "the password is not stored: " << ini;
    EXPECT_EQ(Connect("UID=postgres;PWD=" + cluster.Password() + ";DSN=ev_host", "SELECT 1"), "");
    // The server has to refuse a wrong password. This shows that it does check passwords, so the
    // success just before came from the PWD of the connection string and not from an open server.
    EXPECT_EQ(Connect("UID=postgres;PWD=wrong;DSN=ev_host", "SELECT 1"), "connect failed");
}

// Runs the real program once for each case, without a terminal, and checks both its exit code and
// what became of odbc.ini. The codes are written as numbers, because callers of the program see
// numbers: a changed value in ExitCode has to fail here.
TEST_F(DsnMakerProgramTest, ExitCodes) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* drivers;  // odbcinst.ini; null: the drivers above
        bool withOdbcIni;     // whether the system odbc.ini exists
        int exitCode;
        const char* createdSection;  // expected in odbc.ini afterwards, or null for no change
        const char* outputPart;      // expected in the output, or null
    };
    // Where two conditions could apply, the order of the steps in CDsnMaker decides. An empty name
    // with -o SQLite3 passes the driver choice and is refused only in Create, so it gives 3, while
    // an empty name with -l never gets that far and gives 2. An empty odbcinst.ini gives 1 and not
    // 4, because the empty list is noticed before any name is compared.
    const std::vector<Case> cases = {
        {"driver named in other case",
         {"-n", "Events", "-o", "sqlite3", "-s"},
         nullptr,
         true,
         0,
         "[Events]\nDriver=SQLite3",
         nullptr},
        {"-t and its value are passed over",
         {"-t", "SYSTEM", "-n", "x1", "-o", "SQLite3"},
         nullptr,
         true,
         0,
         "[x1]\nDriver=SQLite3",
         nullptr},
        {"a family of another driver gets its attributes",
         {"-n", "my", "-o", "mysql odbc 8.0 unicode driver", "-h", "dbhost", "-r", "3306"},
         nullptr,
         true,
         0,
         "[my]\nDriver=MySQL ODBC 8.0 Unicode Driver",
         nullptr},
        {"help only", {"-?", "-n", "helped", "-o", "SQLite3"}, nullptr, true, 0, nullptr, "DsnMaker Help"},
        {"no driver of that name", {"-n", "x2", "-o", "Oracle", "-s"}, nullptr, true, 4, nullptr, nullptr},
        {"several drivers match and no terminal to choose",
         {"-n", "x3", "-o", "postgresql"},
         nullptr,
         true,
         1,
         nullptr,
         nullptr},
        {"no driver named and no terminal to choose", {}, nullptr, true, 1, nullptr, nullptr},
        {"no installed drivers", {"-o", "SQLite3"}, "", true, 1, nullptr, nullptr},
        {"-n directly followed by -s empties the name",
         {"-n", "-s", "-o", "SQLite3"},
         nullptr,
         true,
         3,
         nullptr,
         nullptr},
        {"a value that a line of odbc.ini cannot carry",
         {"-n", "x4", "-o", "SQLite3", "-d", "a\n[evil]\nDriver=x"},
         nullptr,
         true,
         3,
         nullptr,
         nullptr},
        {"a name the installer refuses", {"-n", "bad[name]", "-o", "SQLite3"}, nullptr, true, 3, nullptr, nullptr},
        {"no system odbc.ini to write into", {"-n", "x5", "-o", "SQLite3"}, nullptr, false, 3, nullptr, nullptr},
        {"deleting a data source that does not exist", {"-n", "nosuch", "-l"}, nullptr, true, 2, nullptr, nullptr},
        {"deleting with an empty name", {"-l", "-n"}, nullptr, true, 2, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are written anew for each case, since the one before may have replaced the
        // drivers or added a data source.
        WriteDrivers(c.drivers ? c.drivers : kDrivers);
        unlink(OdbcIni().c_str());
        // The data source "keep" is a witness: it belongs to no case, so its loss would show that
        // a run damaged entries it was not asked to touch.
        if (c.withOdbcIni) std::ofstream(OdbcIni()) << "[keep]\nDriver=SQLite3\n";
        const std::string before = DataSources();
        RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        if (c.createdSection) {
            EXPECT_NE(DataSources().find(c.createdSection), std::string::npos) << DataSources();
            EXPECT_NE(DataSources().find("[keep]"), std::string::npos) << DataSources();
        } else if (c.withOdbcIni) {
            // The whole text is compared, not just the absence of a section, so a refused run may
            // not leave even a single line behind. For the value with line breaks this holds
            // because Create checks the values before it writes.
            EXPECT_EQ(DataSources(), before);
        }
        if (c.outputPart) {
            EXPECT_NE(result.output.find(c.outputPart), std::string::npos) << result.output;
        }
    }
}

TEST_F(DsnMakerProgramTest, TheDriverChoiceIsAPromptOnATerminal) {
    struct Case {
        const char* name;
        std::string answer;
        int exitCode;
        const char* driver;  // the data source's driver, or null for none
    };
    // "postgresql" is part of two names; the list shows the one found last first.
    const std::vector<Case> cases = {
        {"Enter takes the first entry", "\n", 0, "Driver=PostgreSQL Unicode"},
        {"a number takes its entry", "2\n", 0, "Driver=PostgreSQL ANSI"},
        {"a wrong number asks again", "7\n1\n", 0, "Driver=PostgreSQL Unicode"},
        {"c cancels", "c\n", 1, nullptr},
        {"the end of the input cancels", "<end>", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the file empties it, so a "[chosen]" section from the case before cannot satisfy
        // this one.
        std::ofstream(OdbcIni()).flush();
        // "postgresql" is only a part of two installed names and equal to none, so the program has
        // to ask. The -s does not suppress this question.
        RunResult result = Run({"-n", "chosen", "-o", "postgresql", "-s"}, true, c.answer);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find("Select ODBC Driver"), std::string::npos) << result.output;
        // Checks numbering and order together. If the first entry were missing, find would give
        // npos, the greatest value, and the comparison would fail too.
        EXPECT_LT(result.output.find("1) PostgreSQL Unicode"), result.output.find("2) PostgreSQL ANSI"))
            << result.output;
        if (c.driver) {
            // The section and its driver are searched as one text, so the driver must be the first
            // line of this very section and cannot come from another one.
            EXPECT_NE(DataSources().find(std::string("[chosen]\n") + c.driver), std::string::npos) << DataSources();
        } else {
            EXPECT_EQ(DataSources().find("[chosen]"), std::string::npos) << DataSources();
        }
    }
}

TEST(DsnMakerSettingsTest, CommandLine) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        // Is applied to a fresh object with the defaults. A case therefore names only the fields
        // that should change, and all the others are checked to have kept their defaults.
        std::function<void(CDsnMakerSettings&)> expect;  // changes from the defaults
    };
    const std::vector<Case> cases = {
        {"defaults", {}, [](CDsnMakerSettings&) {}},
        {"every value",
         {"-n", "dsn", "-h", "host", "-u", "user", "-p", "pw", "-d", "db", "-o", "drv", "-r", "5432", "-s", "-l"},
         [](CDsnMakerSettings& s) {
             s.name = "dsn";
             s.host = "host";
             s.user = "user";
             s.password = "pw";
             s.database = "db";
             s.driver = "drv";
             s.port = "5432";
             s.silent = true;
             s.remove = true;
         }},
        {"options in capitals",
         {"-N", "dsn", "-S", "-L"},
         [](CDsnMakerSettings& s) {
             s.name = "dsn";
             s.silent = true;
             s.remove = true;
         }},
        {"-n followed by -s",
         {"-n", "-s"},
         [](CDsnMakerSettings& s) {
             s.name = "";
             s.silent = true;
         }},
        {"a value option at the end", {"-u"}, [](CDsnMakerSettings& s) { s.user = ""; }},
        {"-t and unknown arguments are passed over",
         {"-t", "FILE", "stray", "-x", "-o", "SQLite3"},
         [](CDsnMakerSettings& s) { s.driver = "SQLite3"; }},
        {"the last value counts", {"-d", "a", "-d", "b"}, [](CDsnMakerSettings& s) { s.database = "b"; }},
        {"-? first: help and nothing else", {"-?", "-n", "x"}, [](CDsnMakerSettings& s) { s.help = true; }},
        {"-? later is passed over", {"-n", "x", "-?"}, [](CDsnMakerSettings& s) { s.name = "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parse starts at index 1, so the program's name has to be in front. For the case without
        // arguments argc is then 1.
        std::vector<const char*> argv = {"DsnMaker"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        CDsnMakerSettings parsed;
        parsed.Parse(static_cast<int>(argv.size()), argv.data());
        CDsnMakerSettings expected;
        c.expect(expected);
        // The fields are compared one by one so that a failure names the field. A new field of
        // CDsnMakerSettings needs a line of its own here, or its parsing goes unchecked.
        EXPECT_EQ(parsed.name, expected.name);
        EXPECT_EQ(parsed.description, expected.description);
        EXPECT_EQ(parsed.host, expected.host);
        EXPECT_EQ(parsed.user, expected.user);
        EXPECT_EQ(parsed.password, expected.password);
        EXPECT_EQ(parsed.database, expected.database);
        EXPECT_EQ(parsed.driver, expected.driver);
        EXPECT_EQ(parsed.port, expected.port);
        EXPECT_EQ(parsed.silent, expected.silent);
        EXPECT_EQ(parsed.remove, expected.remove);
        EXPECT_EQ(parsed.help, expected.help);
    }
}

namespace {
// A choice that records what it was offered and answers as told.
class ScriptedPrompt : public CDriverPrompt {
public:
    explicit ScriptedPrompt(int answer) : m_answer(answer) {}
    bool Choose(const std::vector<std::string>& drivers, size_t& chosen) override {
        // The list is recorded before the answer is considered, so a cancelled choice can be
        // checked for what it offered as well.
        offered = drivers;
        // A negative answer plays Cancel and leaves chosen untouched, as a caller of Choose has to
        // expect.
        if (m_answer < 0) return false;
        chosen = static_cast<size_t>(m_answer);
        return true;
    }
    // Stays empty when Choose is never called, which is how the test recognizes that no question
    // was asked.
    std::vector<std::string> offered;

private:
    int m_answer;
};
}  // namespace

TEST(DsnMakerDriverChoiceTest, ChoosesByNameOrAsks) {
    // The order matters: the expected lists below are the matching names in reverse. "SQLite" is
    // also a part of "SQLite3", so the pair shows that an equal name wins over one that merely
    // contains it.
    const std::vector<std::string> installed = {"PostgreSQL ANSI", "PostgreSQL Unicode", "SQLite", "SQLite3",
                                                "MySQL ODBC 8.0"};
    struct Case {
        const char* name;
        std::string wanted;
        int answer;  // of the prompt: an index, or -1 for Cancel
        int result;
        std::string chosen;
        std::vector<std::string> offered;  // empty: no prompt
    };
    // The cases with an equal name have -1 as the answer, so a needless question would be
    // cancelled and give 1 instead of 0. For "postgres" the list is Unicode, then ANSI, so answer
    // 1 means "PostgreSQL ANSI", although that is index 0 among the installed drivers.
    const std::vector<Case> cases = {
        {"equal name", "SQLite3", -1, 0, "SQLite3", {}},
        {"equal name in other case", "sqlite", -1, 0, "SQLite", {}},
        {"equal to one of those that contain it", "postgresql unicode", -1, 0, "PostgreSQL Unicode", {}},
        {"part of two names", "postgres", 1, 0, "PostgreSQL ANSI", {"PostgreSQL Unicode", "PostgreSQL ANSI"}},
        {"part of one name still asks", "mysql", 0, 0, "MySQL ODBC 8.0", {"MySQL ODBC 8.0"}},
        {"no name: every driver",
         "",
         0,
         0,
         "MySQL ODBC 8.0",
         {"MySQL ODBC 8.0", "SQLite3", "SQLite", "PostgreSQL Unicode", "PostgreSQL ANSI"}},
        {"cancelled", "postgres", -1, 1, "", {"PostgreSQL Unicode", "PostgreSQL ANSI"}},
        {"no such driver", "Oracle", 0, 4, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new prompt for each case, so that the list offered in an earlier one is not mistaken
        // for a question in this one.
        ScriptedPrompt prompt(c.answer);
        std::string chosen;
        EXPECT_EQ(CDsnMaker::ChooseDriver(installed, c.wanted, prompt, chosen), c.result);
        // Also checks the failures: after a cancelled choice or an unknown driver the string must
        // still be empty.
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(prompt.offered, c.offered);
    }
    ScriptedPrompt prompt(0);
    std::string chosen;
    // With no drivers the result is kNoDriver and not kNoMatchingDriver, even though nothing
    // matches. The prompt would have accepted index 0, so the result does not come from a
    // cancelled choice.
    EXPECT_EQ(CDsnMaker::ChooseDriver({}, "", prompt, chosen), 1);
}

TEST(DsnMakerAttributesTest, ByDriverFamilyWithoutThePassword) {
    // The password keeps its default, which is not empty, so it would appear among the attributes
    // if BuildAttributes added it.
    CDsnMakerSettings settings;
    settings.host = "dbhost";
    settings.port = "5433";
    // The path is absolute, so BuildAttributes leaves it as it is for SQLite, and the expected
    // value does not depend on the directory the test runs in.
    settings.database = "/var/lib/evhost/ev_host.db";
    using A = CDsnMaker::Attributes;
    const std::string description = settings.description;
    struct Case {
        const char* driver;
        A expected;
    };
    // "SQL Server" contains none of the family names, and "postgresql" in small letters does not
    // match because the search minds case. Both give an empty list, not an error.
    const std::vector<Case> cases = {
        {"MySQL ODBC 8.0 Unicode Driver",
         {{"DESCRIPTION", description},
          {"SERVER", "dbhost"},
          {"USER", "ev_host"},
          {"DATABASE", "/var/lib/evhost/ev_host.db"},
          {"PORT", "5433"},
          {"OPTION", "3"}}},
        {"Microsoft Access Driver (*.mdb)",
         {{"DESCRIPTION", description}, {"UID", "ev_host"}, {"DBQ", "/var/lib/evhost/ev_host.db"}}},
        {"SQLite3", {{"Description", description}, {"Database", "/var/lib/evhost/ev_host.db"}}},
        {"PostgreSQL Unicode",
         {{"Description", description},
          {"Servername", "dbhost"},
          {"Port", "5433"},
          {"Username", "ev_host"},
          {"Database", "/var/lib/evhost/ev_host.db"}}},
        {"SQL Server", {}},
        {"postgresql (other case)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Whole lists are compared, so the keys, their spelling, their order and their number must
        // all agree. That is also what proves the password absent: any additional entry makes the
        // comparison fail.
        EXPECT_EQ(CDsnMaker::BuildAttributes(c.driver, settings), c.expected);
    }
}
