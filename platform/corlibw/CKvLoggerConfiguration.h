#pragma once
// Settings of one log file: the level below which records are dropped, the
// line format, the size at which the file is rotated, whether a new run
// appends to the file, and how many rotated files are kept.

#include <cstdint>
#include <string>

// Levels of log records; a logger writes the records of its level and above.
enum KvLogLevel {
    KvLogDebug = 0,
    KvLogTrace = 1,
    KvLogInfo = 2,
    KvLogWarning = 3,
    KvLogError = 4,
    KvLogCritical = 5,
};

class CKvLoggerConfiguration {
public:
    // Line format tokens: %date% (YYYY-MM-DD), %time% (HH:MM:SS.mmm, local
    // time), %loglevel% (the level's name), %logstring% (the text), %file%
    // and %line% (the caller's source name and line). The two characters
    // backslash and n stand for a line break, so a format can come from an
    // ini file.
    static constexpr const wchar_t* kDefaultFormat = L"[%date%,%time%] %loglevel% %logstring%\n";
    static constexpr uint64_t kDefaultMaxSize = 1024 * 1024;
    static constexpr int kDefaultBackupCount = 1;

    explicit CKvLoggerConfiguration(int level = KvLogInfo);
    CKvLoggerConfiguration(int level, std::wstring format, uint64_t maxSize = kDefaultMaxSize, bool append = false,
                           int backupCount = kDefaultBackupCount);

    // Any number: records of a level at or above it are written (so -1 writes
    // everything and 6 nothing).
    int getLevel() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    // An empty format means the default one.
    const std::wstring& getFormat() const { return m_format; }
    void setFormat(std::wstring format);
    // Bytes; 0 lets the file grow without limit.
    uint64_t getMaxSize() const { return m_maxSize; }
    void setMaxSize(uint64_t bytes) { m_maxSize = bytes; }
    // false: a new run starts the file afresh (the old content goes to the
    // backups when there are any); true: it is continued.
    bool getAppend() const { return m_append; }
    void setAppend(bool append) { m_append = append; }
    // Rotated files kept beside the log as "<file>.1" (newest) .. "<file>.n";
    // 0 keeps none.
    int getBackupCount() const { return m_backupCount; }
    void setBackupCount(int count) { m_backupCount = count < 0 ? 0 : count; }

    // "debug", "trace", "info", "warning", "error", "critical"; a number
    // outside 0..5 gives the nearest of them.
    static const wchar_t* levelName(int level);
    // The level of a name, compared without case; defaultLevel for any
    // other text.
    static int levelFromName(const std::wstring& name, int defaultLevel = -1);

private:
    int m_level;
    std::wstring m_format;
    uint64_t m_maxSize;
    bool m_append;
    int m_backupCount;
};
