// The configuration file of the connection string and the data directory
// found through the registry.

#include "KvLoopback.h"
#include "CScopedEnv.h"
#include "CTestDatabase.h"
#include "EvhostDb/CEvhostDbSettings.h"
#include "corlibw/Exception.h"
#include "EvhostDb/EvhostDbErrors.h"
#include "EvhostDb/IEventDB.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {
// Replaces the whole content of an existing file, which the tests use to change a file between two
// reads.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

using kvtest::ReadTextFile;

// The directory of the running test program. readlink does not terminate its text, so one byte of
// the buffer is kept for that; when it fails, the text and therefore the result are empty.
std::string ProgramDirectory() {
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    buffer[length > 0 ? length : 0] = '\0';
    std::string path(buffer);
    return path.substr(0, path.rfind('/'));
}
}  // namespace

TEST(EvhostDbSettingsTest, ConnectionStringComesFromTheFileOrTheDefault) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        std::wstring expected;
    };
    // Expected wherever the file gives no usable value: an empty value counts the same as a
    // missing key, section or file.
    const std::wstring builtIn = L"UID=ev_host;PWD=kd_tpw;DSN=ev_host";
    const std::vector<Case> cases = {
        {"no file", nullptr, builtIn},
        {"empty file", "", builtIn},
        {"other section", "[logging]\nconnection_string=DSN=other\n", builtIn},
        {"key without value", "[database]\nconnection_string=\n", builtIn},
        {"the key", "[database]\nconnection_string=Driver=SQLite3;Database=/var/lib/x/ev_host.db\n",
         L"Driver=SQLite3;Database=/var/lib/x/ev_host.db"},
        {"names in other case, blanks, CR LF", "; comment\r\n[DataBase]\r\n  Connection_String = DSN=pg;UID=a \r\n",
         L"DSN=pg;UID=a"},
        {"first of two", "[database]\nconnection_string=DSN=first\nconnection_string=DSN=second\n", L"DSN=first"},
    };
    // The values hold '=' themselves, so only the first '=' of a line separates:
    // "connection_string=DSN=first" gives "DSN=first". With the key given twice, the first line
    // counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestTempDir dir;
        const std::string path = dir.Path() + "/EvhostDb.ini";
        if (c.content) WriteText(path, c.content);
        // With no file this call fails and changes nothing; otherwise it takes the mode out of the
        // hands of the umask.
        chmod(path.c_str(), 0600);
        EXPECT_EQ(CEvhostDbSettings(Utf8ToWide(path)).GetConnectionString(), c.expected);
    }
}

TEST(EvhostDbSettingsTest, AFileOthersMayReadIsReadWithAWarning) {
    CTestTempDir dir;
    const std::string path = dir.Path() + "/EvhostDb.ini";
    WriteText(path, "[database]\nconnection_string=DSN=x;PWD=y\n");
    const std::string log = dir.Path() + "/test.log";
    CKvLogger logger;
    logger.initlog(Utf8ToWide(log), CKvLoggerConfiguration(KvLogInfo));
    CKvLogger::setInstance(&logger);
    struct Case {
        mode_t mode;
        bool warned;
    };
    // One read bit beyond the owner's is enough for the warning, be it the group's (0640) or the
    // others' (0604). The value is still read in each case.
    for (const Case& c : {Case{0600, false}, Case{0640, true}, Case{0604, true}}) {
        // The trace shows the mode in decimal: 0640 appears as 416.
        SCOPED_TRACE(c.mode);
        chmod(path.c_str(), c.mode);
        // The log grows over the cases, so only the text written after this size belongs to the
        // current one.
        const size_t before = ReadTextFile(log).size();
        EXPECT_EQ(CEvhostDbSettings(Utf8ToWide(path)).GetConnectionString(), L"DSN=x;PWD=y");
        const std::string written = ReadTextFile(log).substr(before);
        EXPECT_EQ(written.find("may be read by others") != std::string::npos, c.warned) << written;
        // The warning may name the file but must not carry the password from it into the log.
        EXPECT_EQ(written.find("PWD=y"), std::string::npos) << written;
    }
    // The logger is a local object, so the global pointer to it has to go before the test returns.
    CKvLogger::setInstance(nullptr);
}

// A file that exists but cannot be read must not look like a missing one, or the library would
// quietly go to the default database. The directory makes reading fail even for root, whom mode
// bits would not stop.
TEST(EvhostDbSettingsTest, AnUnreadableFileIsAnErrorNotTheDefault) {
    CTestTempDir dir;
    const std::string path = dir.Path() + "/EvhostDb.ini";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a directory where the file should be
    try {
        CEvhostDbSettings(Utf8ToWide(path)).GetConnectionString();
        ADD_FAILURE() << "a connection string was given";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), kEvhostDbErrorSettings);
    }
}

// Covers both ways of storing: creating the file, and changing one that already has other content
// and a wider mode.
TEST(EvhostDbSettingsTest, StoringMakesAPrivateFileAndKeepsOtherLines) {
    CTestTempDir dir;
    const std::string path = dir.Path() + "/EvhostDb.ini";
    CEvhostDbSettings settings(Utf8ToWide(path));
    settings.SetConnectionString(L"DSN=ev_host;UID=ev_host;PWD=s3cret");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(settings.GetConnectionString(), L"DSN=ev_host;UID=ev_host;PWD=s3cret");

    // A file made by someone else, readable by all: storing makes it private
    // and keeps its other lines.
    WriteText(path, "; the event database\n[database]\nconnection_string=DSN=old\n[other]\nkey=value\n");
    chmod(path.c_str(), 0644);
    // The file was rewritten after the settings object had first stored to it, so this store has
    // to work from the file's present content and not from what the object wrote before.
    settings.SetConnectionString(L"Driver=PostgreSQL Unicode;Server=db;PWD=x");
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The new value stands in the place of the old line, inside its section; comments, order and
    // the other section stay as they were.
    EXPECT_EQ(ReadTextFile(path),
              "; the event database\n[database]\nconnection_string=Driver=PostgreSQL Unicode;Server=db;PWD=x\n"
              "[other]\nkey=value\n");
}

TEST(EvhostDbSettingsTest, TheDataDirectoryComesFromTheRegistry) {
    CTestTempDir dir;
    const std::string registry = dir.Path() + "/registry.ini";
    // Points the registry look-up at the test's own file for the length of this test.
    CScopedEnv scoped("ORLANI_REGISTRY", registry);
    struct Case {
        const char* name;
        const char* content;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"DataPath",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\nPath=/opt/evhost\n"
         "DataPath=/var/lib/evhost\n",
         "/var/lib/evhost"},
        {"Path only, key in other case",
         "[HKEY_LOCAL_MACHINE\\Software\\Orlani\\Dxr Enterprise Console\\EVHOST]\n"
         "Path=/opt/evhost\n",
         "/opt/evhost"},
        {"no key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nServerDataPath=/srv\n",
         ProgramDirectory()},
    };
    // The cases show the order of the search: DataPath wins over Path, Path serves when DataPath
    // is missing, and without the key the program's directory is used. A value under the parent
    // key, such as ServerDataPath, does not count. Key names match in any case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry file changes with each case while the process stays the same, so a look-up
        // that kept its first answer would fail from the second case on.
        WriteText(registry, c.content);
        EXPECT_EQ(WideToUtf8(CEvhostDbSettings::GetEvhostDataPath()), c.expected);
        EXPECT_EQ(WideToUtf8(CEvhostDbSettings().GetFilePath()), c.expected + "/EvhostDb.ini");
    }
}

// Follows the whole chain: the registry names the data directory, EvhostDb.ini there holds the
// connection string, and New without an argument opens the database which that string names.
TEST(EvhostDbSettingsTest, NewOpensTheDatabaseOfTheConfigurationFile) {
    CTestTempDir dir;
    const std::string registry = dir.Path() + "/registry.ini";
    CScopedEnv scoped("ORLANI_REGISTRY", registry);
    WriteText(registry,
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost]\nDataPath=" + dir.Path() + "\n");
    const std::wstring embedded = CEvhostDbSettings::GetEmbeddedConnectionString(dir.WPath());
    EXPECT_EQ(embedded, L"Driver=SQLite3;Database=" + dir.WPath() + L"/ev_host.db");
    // Has to come before New, which would otherwise find no file and take the built-in default.
    CEvhostDbSettings().SetConnectionString(embedded);

    IEventDB* db = IEventDB::New();
    db->WriteEvents({CDbEvent()});
    db->Release();
    struct stat status {};
    EXPECT_EQ(stat((dir.Path() + "/ev_host.db").c_str(), &status), 0);
}

// Each path would change the meaning of the string or its file. "/data;DSN=other" would give
// "Database=/data;DSN=other/ev_host.db", where the semicolon ends the path and starts a second
// attribute; braces quote values in ODBC strings; a line break would split the line in the
// configuration file.
TEST(EvhostDbSettingsTest, EmbeddedConnectionStringRefusesPathsItCannotCarry) {
    for (const wchar_t* path : {L"/data;DSN=other", L"/data{x}", L"/a\nb"}) {
        EXPECT_THROW(CEvhostDbSettings::GetEmbeddedConnectionString(path), Exception) << WideToUtf8(path);
    }
}
