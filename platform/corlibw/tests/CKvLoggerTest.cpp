#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_dir.Path() + "/" + name; }
    std::wstring wfile(const std::string& name) const { return Utf8ToWide(file(name)); }

    static std::string read(const std::string& path) { return kvtest::ReadTextFile(path); }
    static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream s(text);
        for (std::string l; std::getline(s, l);) out.push_back(l);
        return out;
    }

    CTestTempDir m_dir{"kvlogger"};
};

int OpenDescriptors() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++count;
    closedir(d);
    return count;
}

}  // namespace

TEST(LoggerConfigurationTest, LevelNamesBothWays) {
    const struct {
        const wchar_t* name;
        int level;
    } cases[] = {{L"debug", 0}, {L"trace", 1}, {L"info", 2}, {L"warning", 3}, {L"error", 4}, {L"critical", 5}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CKvLoggerConfiguration::levelName(c.level), c.name);
        EXPECT_EQ(CKvLoggerConfiguration::levelFromName(c.name), c.level);
    }
    EXPECT_EQ(CKvLoggerConfiguration::levelFromName(L"Warning"), 3);
    EXPECT_EQ(CKvLoggerConfiguration::levelFromName(L"ERROR"), 4);
    EXPECT_EQ(CKvLoggerConfiguration::levelFromName(L"verbose"), -1);
    EXPECT_EQ(CKvLoggerConfiguration::levelFromName(L"", 2), 2);
    EXPECT_STREQ(CKvLoggerConfiguration::levelName(-1), L"debug");
    EXPECT_STREQ(CKvLoggerConfiguration::levelName(9), L"critical");

    CKvLoggerConfiguration defaults(KvLogWarning);
    EXPECT_EQ(defaults.getFormat(), L"[%date%,%time%] %loglevel% %logstring%\n");
    EXPECT_EQ(defaults.getMaxSize(), 1024u * 1024u);
    EXPECT_FALSE(defaults.getAppend());
    defaults.setFormat(L"");
    EXPECT_EQ(defaults.getFormat(), CKvLoggerConfiguration::kDefaultFormat) << "an empty format is the default";
}

TEST(LoggerFormatTest, TokensOfTheLineFormat) {
    const struct {
        const wchar_t* format;
        int level;
        const wchar_t* text;
        const char* source;
        int line;
        const char* expected;  // a regular expression
    } cases[] = {
        {L"[%date%,%time%] %loglevel% %logstring%\n", KvLogInfo, L"hello", "a.cpp", 3,
         R"(\[\d{4}-\d\d-\d\d,\d\d:\d\d:\d\d\.\d{3}\] info hello\n)"},
        {L"%loglevel%|%logstring%|%file%:%line%\\n", KvLogError, L"x", "src/a.cpp", 12, R"(error\|x\|src/a\.cpp:12\n)"},
        {L"%file%:%line% %logstring%", KvLogCritical, L"t", nullptr, -1, R"(: t)"},
        {L"100% %unknown% %logstring%%%", KvLogDebug, L"t", nullptr, 1, R"(100% %unknown% t%%)"},
        {L"%loglevel%%loglevel%", 7, L"", nullptr, 1, R"(criticalcritical)"},
        {L"%logstring%\n", KvLogWarning, L"\u00e4\u20ac\U0001F600", nullptr, 1,
         "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
    };
    for (const auto& c : cases) {
        const std::string line = CKvLogger::formatLine(c.format, c.level, c.text, c.source, c.line);
        EXPECT_TRUE(std::regex_match(line, std::regex(c.expected)))
            << "format " << WideToUtf8(c.format) << " gave " << line;
    }
}

TEST_F(LoggerTest, TheLevelFiltersRecords) {
    const struct {
        int configured;
        const char* expected;  // the levels written, as digits
    } cases[] = {{-1, "012345"}, {0, "012345"}, {2, "2345"}, {5, "5"}, {6, ""}};
    for (const auto& c : cases) {
        const std::string name = "level" + std::to_string(c.configured) + ".log";
        CKvLogger logger;
        logger.initlog(wfile(name), CKvLoggerConfiguration(c.configured, L"%line%\n"));
        std::string enabled;
        for (int level = 0; level <= 5; ++level) {
            if (logger.isEnabledFor(level)) enabled += std::to_string(level);
            logger.log(level, L"wide", nullptr, level);
        }
        EXPECT_EQ(enabled, c.expected);
        std::string written;
        for (const std::string& l : lines(read(file(name)))) written += l;
        EXPECT_EQ(written, c.expected) << "configured " << c.configured;
    }
}

TEST_F(LoggerTest, OverloadsAndBatchesWriteTheSameWay) {
    CKvLogger logger;
    logger.initlog(wfile("a.log"), CKvLoggerConfiguration(KvLogInfo, L"%loglevel% %logstring% %file% %line%\n"));
    logger.log(KvLogInfo, "narrow \xC3\xA4", "n.cpp", 1);
    logger.log(KvLogWarning, std::wstring(L"wide \u00e4"), "w.cpp", 2);
    logger.log(KvLogError, L"literal");
    logger.log(
        {{KvLogDebug, L"dropped", "b.cpp", 3}, {KvLogCritical, L"first", "b.cpp", 4}, {KvLogInfo, L"second", "", 5}});
    EXPECT_EQ(read(file("a.log")), "info narrow \xC3\xA4 n.cpp 1\n"
                                   "warning wide \xC3\xA4 w.cpp 2\n"
                                   "error literal  \n"
                                   "critical first b.cpp 4\n"
                                   "info second  5\n");
}

TEST_F(LoggerTest, ALoggerWithoutFileWritesNothing) {
    CKvLogger logger;
    EXPECT_FALSE(logger.isEnabledFor(KvLogCritical));
    logger.log(KvLogCritical, L"nowhere");
    EXPECT_EQ(logger.getLogFileName(), L"");
    EXPECT_THROW(logger.initlog(wfile("missing/dir/x.log"), CKvLoggerConfiguration()), Exception);
    EXPECT_FALSE(logger.isEnabledFor(KvLogCritical)) << "a failed initlog leaves the logger closed";
}

// Starting a log checks its file at once, with the directory held open or
// not: a file that is there is written by the first record, a missing one is
// made, and one that cannot be written to fails the start.
TEST_F(LoggerTest, StartingALogChecksItsFileWithOrWithoutTheOpenDirectory) {
    ASSERT_EQ(mkdir(file("logs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(file("logs/adir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(file("other").c_str(), 0755), 0);
    const bool root = geteuid() == 0;  // root may write to any file
    const CKvLogDirectory logs(wfile("logs/"));
    ASSERT_TRUE(logs.isOpen());
    EXPECT_EQ(logs.path(), file("logs"));
    const struct {
        const char* name;
        bool starts;
        const char* contents;  // after one record, when it starts
    } cases[] = {
        {"logs/old.log", true, "before\nrecord\n"},
        {"logs/new.log", true, "record\n"},
        {"logs/adir", false, ""},
        {"logs/readonly.log", root, "kept\nrecord\n"},
        {"other/elsewhere.log", true, "record\n"},
    };
    enum Mode { kPathOnly, kOpenDirectory, kListedDirectory };
    for (Mode mode : {kPathOnly, kOpenDirectory, kListedDirectory}) {
        const bool withDirectory = mode != kPathOnly;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == kOpenDirectory     ? " with the open directory"
                                                : mode == kListedDirectory ? " with the listed directory"
                                                                           : ""));
            // Listed before the files change: a listed file that went since
            // is missing, one made read-only since cannot be written to.
            const CKvLogDirectory listed(wfile("logs"), true);
            const CKvLogDirectory& directory = mode == kListedDirectory ? listed : logs;
            unlink(file("logs/new.log").c_str());
            unlink(file("other/elsewhere.log").c_str());
            std::ofstream(file("logs/old.log")) << "before\n";
            chmod(file("logs/readonly.log").c_str(), 0644);
            std::ofstream(file("logs/readonly.log")) << "kept\n";
            chmod(file("logs/readonly.log").c_str(), 0444);
            CKvLogger logger;
            const CKvLoggerConfiguration configuration(KvLogDebug, L"%logstring%\n", 0, true);
            auto start = [&] {
                if (withDirectory)
                    logger.initlog(wfile(c.name), configuration, directory);
                else
                    logger.initlog(wfile(c.name), configuration);
            };
            if (!c.starts) {
                EXPECT_THROW(start(), Exception);
                EXPECT_FALSE(logger.isEnabledFor(KvLogCritical));
                continue;
            }
            ASSERT_NO_THROW(start());
            EXPECT_TRUE(exists(file(c.name))) << "the file is there once the log has started";
            logger.log(KvLogInfo, L"record");
            EXPECT_EQ(read(file(c.name)), c.contents);
        }
    }
    // Listed, then gone: missing, not writable.
    std::ofstream(file("logs/gone.log")) << "x";
    const CKvLogDirectory listedBefore(wfile("logs"), true);
    EXPECT_TRUE(listedBefore.isWritableFile("gone.log"));
    unlink(file("logs/gone.log").c_str());
    EXPECT_FALSE(listedBefore.isWritableFile("gone.log"));
    EXPECT_FALSE(listedBefore.isWritableFile("adir"));
    const CKvLogDirectory missing(wfile("missing"), true);
    EXPECT_FALSE(missing.isOpen());
    CKvLogger logger;
    EXPECT_THROW(logger.initlog(wfile("missing/x.log"), CKvLoggerConfiguration(), missing), Exception);
}

TEST_F(LoggerTest, InstanceIsTheOneSetUntilItGoes) {
    CKvLogger& builtIn = CKvLogger::instance();
    {
        auto mine = std::make_unique<CKvLogger>();
        CKvLogger::setInstance(mine.get());
        EXPECT_EQ(&CKvLogger::instance(), mine.get());
        mine->initlog(wfile("i.log"), CKvLoggerConfiguration(KvLogDebug, L"%file%:%line% %logstring%\n"));
        int evaluated = 0;
        KVLOG(KvLogInfo, L"count " << ++evaluated);
        const int line = __LINE__ - 1;
        KVLOG_TO(*mine, KvLogDebug - 1, L"never " << ++evaluated);
        EXPECT_EQ(evaluated, 1) << "a disabled level does not build its text";
        EXPECT_EQ(read(file("i.log")), std::string(__FILE__) + ":" + std::to_string(line) + " count 1\n");
        EXPECT_EQ(mine->getLogFileName(), wfile("i.log"));
    }
    EXPECT_EQ(&CKvLogger::instance(), &builtIn) << "a destroyed instance is not used any more";
    CKvLogger::setInstance(nullptr);
    EXPECT_EQ(&CKvLogger::instance(), &builtIn);
}

TEST_F(LoggerTest, RotationKeepsTheConfiguredBackups) {
    const struct {
        int backups;
        std::vector<std::string> expected;  // main, .1, .2, ... as the line numbers they hold
    } cases[] = {
        {2, {"0809", "0607", "0405"}},
        {1, {"0809", "0607"}},
        {0, {"0809"}},
    };
    for (const auto& c : cases) {
        const std::string name = "rot" + std::to_string(c.backups) + ".log";
        CKvLogger logger;
        // Each line is 10 bytes; 25 bytes hold two lines.
        logger.initlog(wfile(name), CKvLoggerConfiguration(KvLogDebug, L"line %logstring%\n", 25, false, c.backups));
        for (int i = 0; i < 10; ++i) logger.log(KvLogInfo, L"0" + std::to_wstring(i) + L"..");
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const std::string path = k == 0 ? file(name) : file(name) + "." + std::to_string(k);
            std::string held;
            for (const std::string& l : lines(read(path))) {
                ASSERT_EQ(l.size(), 9u) << "a line was split: " << l;
                held += l.substr(5, 2);
            }
            EXPECT_EQ(held, c.expected[k]) << path;
        }
        EXPECT_FALSE(exists(file(name) + "." + std::to_string(c.expected.size()))) << "too many backups";
    }
}

TEST_F(LoggerTest, ARecordLargerThanTheLimitIsStillWritten) {
    CKvLogger logger;
    logger.initlog(wfile("big.log"), CKvLoggerConfiguration(KvLogDebug, L"%logstring%\n", 10, false, 1));
    logger.log(KvLogInfo, std::wstring(50, L'x'));
    logger.log(KvLogInfo, std::wstring(50, L'y'));
    EXPECT_EQ(read(file("big.log")), std::string(50, 'y') + "\n");
    EXPECT_EQ(read(file("big.log.1")), std::string(50, 'x') + "\n");
}

TEST_F(LoggerTest, ANewRunAppendsOrStartsAfreshKeepingTheOldRun) {
    const struct {
        bool append;
        int backups;
        bool reconfigureToAppend;
        const char* main;
        const char* backup;  // nullptr: no backup file
    } cases[] = {
        {true, 1, false, "old\nnew\n", nullptr},
        {false, 1, false, "new\n", "old\n"},
        {false, 0, false, "new\n", nullptr},
        // Settings read after initlog (before the first record) still decide.
        {false, 1, true, "old\nnew\n", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "run" + std::to_string(n++) + ".log";
        std::ofstream(file(name)) << "old\n";
        CKvLogger logger;
        CKvLoggerConfiguration configuration(KvLogDebug, L"%logstring%\n", 0, c.append, c.backups);
        logger.initlog(wfile(name), configuration);
        EXPECT_EQ(read(file(name)), "old\n") << "nothing changes before the first record";
        if (c.reconfigureToAppend) {
            configuration.setAppend(true);
            logger.reconfigure(configuration);
        }
        logger.log(KvLogInfo, L"new");
        EXPECT_EQ(read(file(name)), c.main) << name;
        if (c.backup) {
            EXPECT_EQ(read(file(name) + ".1"), c.backup) << name;
        } else {
            EXPECT_FALSE(exists(file(name) + ".1")) << name;
        }
    }
}

TEST_F(LoggerTest, ReconfigureChangesLevelAndFormat) {
    CKvLogger logger;
    logger.initlog(wfile("r.log"), CKvLoggerConfiguration(KvLogWarning, L"A %logstring%\n"));
    logger.log(KvLogInfo, L"hidden");
    logger.reconfigure(CKvLoggerConfiguration(KvLogDebug, L"B %logstring%\n", 0, true));
    EXPECT_TRUE(logger.isEnabledFor(KvLogDebug));
    logger.log(KvLogDebug, L"shown");
    EXPECT_EQ(read(file("r.log")), "B shown\n");
    EXPECT_EQ(logger.getConfiguration().getFormat(), L"B %logstring%\n");
}

TEST_F(LoggerTest, ThousandsOfLoggersDoNotHoldThousandsOfFiles) {
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<CKvLogger>> loggers;
    for (int i = 0; i < 3000; ++i) {
        loggers.push_back(std::make_unique<CKvLogger>());
        loggers.back()->initlog(wfile("node" + std::to_string(i) + ".log"),
                                CKvLoggerConfiguration(KvLogDebug, L"%logstring%\n"));
    }
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3000; ++i) loggers[i]->log(KvLogInfo, L"r" + std::to_wstring(round));
    EXPECT_LT(OpenDescriptors() - before, 100);
    for (int i = 0; i < 3000; i += 499) EXPECT_EQ(read(file("node" + std::to_string(i) + ".log")), "r0\nr1\n");
}

TEST_F(LoggerTest, AFileRemovedUnderTheLoggerIsMadeAgain) {
    CKvLogger logger;
    logger.initlog(wfile("gone.log"), CKvLoggerConfiguration(KvLogDebug, L"%logstring%\n", 0, true));
    logger.log(KvLogInfo, L"one");
    unlink(file("gone.log").c_str());
    logger.log(KvLogInfo, L"two");
    EXPECT_EQ(read(file("gone.log")), "two\n");
}

TEST_F(LoggerTest, ConcurrentWritersNeitherLoseNorMixLines) {
    CKvLogger logger;
    logger.initlog(wfile("mt.log"), CKvLoggerConfiguration(KvLogDebug, L"%logstring%\n", 64 * 1024, false, 50));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 500; ++i)
                logger.log(KvLogInfo, L"thread" + std::to_wstring(t) + L" line " + std::wstring(40, L'a' + t));
        });
    }
    for (auto& th : threads) th.join();
    int count = 0;
    for (int k = 0; k <= 50; ++k) {
        const std::string path = k == 0 ? file("mt.log") : file("mt.log") + "." + std::to_string(k);
        if (!exists(path)) continue;
        for (const std::string& l : lines(read(path))) {
            ++count;
            ASSERT_TRUE(std::regex_match(l, std::regex(R"(thread(\d) line ([a-h])\2{39})"))) << l;
            EXPECT_EQ(l[6] - '0', l.back() - 'a');
        }
    }
    EXPECT_EQ(count, 8 * 500);
}

TEST(LoggerFilterTest, TheLevelIsFoundWhereTheFormatPutsIt) {
    const std::wstring standard = CKvLoggerConfiguration::kDefaultFormat;
    const struct {
        std::wstring format;
        std::wstring line;
        int level;
    } cases[] = {
        {standard, L"[2024-03-01,10:00:00.123] error boom", KvLogError},
        {standard, L"[2024-03-01,10:00:00.123] critical", KvLogCritical},
        {standard, L"[1.3.2024,10:00:00] WARNING x", KvLogWarning},
        {standard, L"[2024-03-01,10:00:00.123] information about error", -1},
        {standard, L"  at frame 2: error in call", -1},
        {standard, L"error [2024-03-01,10:00:00] info", -1},
        {standard, L"[no comma] info", -1},
        {standard, L"", -1},
        {L"%loglevel%: %logstring%\n", L"trace: x", KvLogTrace},
        {L"%loglevel%: %logstring%\n", L"x trace: y", -1},
        {L"<%file%:%line%> %loglevel% %logstring%", L"<a.cpp:12> debug d", KvLogDebug},
        {L"%logstring%\n", L"[2024-03-01,10:00:00] error boom", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKvLogger::findLogLevel(c.line, CKvLoggerConfiguration(0, c.format)), c.level)
            << WideToUtf8(c.line) << " with " << WideToUtf8(c.format);
    }
}

TEST(LoggerFilterTest, ViewerFiltersPassEntriesAtTheChosenLevel) {
    const std::wstring warning = L"[2024-03-01,10:00:00.000] warning w\n  more of it";
    const std::wstring error = L"[2024-03-01,10:00:00.000] error e";
    const std::wstring continuation = L"  more of it";
    const struct {
        std::wstring entry;
        int chosen;
        bool entryPasses;
        bool linePasses;
        int lineLevel;
    } cases[] = {
        {warning, KvLogInfo, true, true, KvLogWarning},    {warning, KvLogWarning, true, true, KvLogWarning},
        {warning, KvLogError, false, false, KvLogWarning}, {error, KvLogError, true, true, KvLogError},
        {error, KvLogCritical, false, false, KvLogError},  {continuation, KvLogCritical, true, false, -1},
    };
    for (const auto& c : cases) {
        const CKvLoggerConfiguration chosen(c.chosen);
        EXPECT_EQ(CKvLogger::filterLog(c.entry, chosen), c.entryPasses) << WideToUtf8(c.entry);
        int level = 99;
        EXPECT_EQ(CKvLogger::filterLogEx(c.entry, chosen, level), c.linePasses) << WideToUtf8(c.entry);
        EXPECT_EQ(level, c.lineLevel);
    }
}

TEST_F(LoggerTest, LinesTheLoggerWritesAreFoundByTheViewerFilter) {
    CKvLogger logger;
    const CKvLoggerConfiguration configuration(KvLogDebug);
    logger.initlog(wfile("v.log"), configuration);
    for (int level = 0; level <= 5; ++level) logger.log(level, L"text of level " + std::to_wstring(level));
    const std::vector<std::string> written = lines(read(file("v.log")));
    ASSERT_EQ(written.size(), 6u);
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(CKvLogger::findLogLevel(Utf8ToWide(written[level]), configuration), level) << written[level];
}
