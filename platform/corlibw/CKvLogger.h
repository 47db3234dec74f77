#pragma once
// The logger. A program has one process-wide logger (instance/setInstance);
// more logger objects may live beside it (the server keeps one per managed
// computer, thousands of them). Loggers keep no file open of their own: the
// files are written through a small process-wide cache of open descriptors,
// so the number of loggers is not bounded by the descriptor limit.
// All operations are thread-safe. Text is written as UTF-8.

#include "corlibw/CKvLoggerConfiguration.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

// One record of a batch.
struct CKvLogRecord {
    int level = KvLogInfo;
    std::wstring text;
    std::string source;  // empty when none
    int line = -1;
};

// A directory held open so that loggers of many files in it check each file
// by its name alone instead of walking the whole path (the server starts a
// logger for every node of its tree at load). Not open when the directory
// cannot be opened; loggers then check the whole path.
//
// With listRegularFiles the directory is read once at construction: a name
// listed there as a regular file then needs only the check that it may be
// written to (one system call instead of two per file); any other name is
// checked in full. For many checks at once, such as a whole tree's logs.
class CKvLogDirectory {
public:
    explicit CKvLogDirectory(const std::wstring& path, bool listRegularFiles = false);
    ~CKvLogDirectory();

    CKvLogDirectory(const CKvLogDirectory&) = delete;
    CKvLogDirectory& operator=(const CKvLogDirectory&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The directory's path in UTF-8, without a trailing "/".
    const std::string& path() const { return m_path; }
    // Whether name (one path component) is a regular file in the directory
    // that this process may write to.
    bool isWritableFile(const std::string& name) const;

private:
    int m_fd = -1;
    std::string m_path;
    std::unordered_set<std::string> m_regularFiles;
};

class CKvLogger {
public:
    CKvLogger();
    virtual ~CKvLogger();

    CKvLogger(const CKvLogger&) = delete;
    CKvLogger& operator=(const CKvLogger&) = delete;

    // Writes the records of the batch that pass the level, in order, in one
    // go (no other record comes between them).
    virtual void log(const std::vector<CKvLogRecord>& records);
    // Writes one record when its level is enabled. text is UTF-8; source may
    // be null, line -1 when there is none. Logging never throws.
    virtual void log(int level, const char* text, const char* source = nullptr, int line = -1);
    virtual void log(int level, const std::wstring& text, const char* source = nullptr, int line = -1);

    // The process-wide logger: the one given to setInstance, else a built-in
    // one that writes nothing until initlog is called on it. setInstance(null)
    // goes back to the built-in one; the caller keeps ownership.
    static CKvLogger& instance();
    static void setInstance(CKvLogger* logger);

    // Starts logging into path (its directory must exist). Throws Exception
    // when the file cannot be opened. Without append the file is started
    // afresh when the first record comes (a reconfigure before that may still
    // ask for appending).
    void initlog(const std::wstring& path, const CKvLoggerConfiguration& configuration);
    // The same, checking a file inside directory by its name only (a path
    // elsewhere is checked in full).
    void initlog(const std::wstring& path, const CKvLoggerConfiguration& configuration,
                 const CKvLogDirectory& directory);
    // Takes new settings for the file already opened.
    void reconfigure(const CKvLoggerConfiguration& configuration);
    CKvLoggerConfiguration getConfiguration() const;

    // Whether a record of level would be written (false before initlog).
    bool isEnabledFor(int level) const;
    std::wstring getLogFileName() const;

    // The level a log line carries at the place the configuration's format
    // gives it (the level word, case ignored), or -1 when the line does not
    // have the format's shape up to it (a continuation line) or the format has
    // no level.
    static int findLogLevel(const std::wstring& line, const CKvLoggerConfiguration& configuration);
    // For a log viewer: whether an entry (a record, continuation lines
    // included) is shown at the configuration's level. An entry that carries
    // no level is shown.
    static bool filterLog(const std::wstring& entry, const CKvLoggerConfiguration& configuration);
    // For a log viewer going line by line: level is set to the level the
    // line carries (-1 for none); true when it carries one at or above the
    // configuration's level. The caller decides about lines without a level.
    static bool filterLogEx(const std::wstring& line, const CKvLoggerConfiguration& configuration, int& level);

    // One line as the format makes it (exposed for viewers and tests).
    static std::string formatLine(const std::wstring& format, int level, const std::wstring& text, const char* source,
                                  int line);

private:
    void open(const std::string& path, const CKvLoggerConfiguration& configuration, bool present);
    void write(const std::string& lines);

    mutable std::mutex m_mutex;
    std::string m_path;  // empty before initlog
    CKvLoggerConfiguration m_configuration;
    bool m_freshStartPending = false;
    bool m_failureReported = false;
    std::atomic<int> m_level{KvLogInfo};
    std::atomic<bool> m_open{false};
};

// Logs the streamed expression through a logger when its level is enabled,
// with the caller's source file and line:
//     KVLOG(KvLogInfo, L"started " << count << L" threads");
#define KVLOG_TO(logger, level, expr)                                               \
    do {                                                                            \
        CKvLogger& kvLogger_ = (logger);                                            \
        const int kvLevel_ = (level);                                               \
        if (kvLogger_.isEnabledFor(kvLevel_)) {                                     \
            std::wostringstream kvStream_;                                          \
            kvStream_ << expr; /* NOLINT(bugprone-macro-parentheses): a << chain */ \
            kvLogger_.log(kvLevel_, kvStream_.str(), __FILE__, __LINE__);           \
        }                                                                           \
    } while (0)
#define KVLOG(level, expr) KVLOG_TO(CKvLogger::instance(), level, expr)
