#include "corlibw/CKvLogger.h"

#include "corlibw/FileUtils.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <list>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process-wide cache of open log files. Every write happens under its
// lock, so a descriptor is never closed while somebody writes through it.
// The least recently written file is closed when the cache is full.
class LogFileCache {
public:
    static LogFileCache& get() {
        // Never destroyed: loggers may still write while statics go away.
        static LogFileCache* cache = new LogFileCache;
        return *cache;
    }

    std::mutex& mutex() { return m_mutex; }

    // The descriptor of path, opened for appending when needed; -1 with
    // errno set when the file cannot be opened. Caller holds the lock.
    int acquire(const std::string& path) {
        auto found = m_index.find(path);
        if (found != m_index.end()) {
            m_lru.splice(m_lru.begin(), m_lru, found->second);
            return found->second->fd;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        if (m_lru.size() >= kCapacity) {
            close(m_lru.back().fd);
            m_index.erase(m_lru.back().path);
            m_lru.pop_back();
        }
        m_lru.push_front(Entry{path, fd});
        m_index[path] = m_lru.begin();
        return fd;
    }

    // Closes path's descriptor if it is open. Caller holds the lock.
    void evict(const std::string& path) {
        auto found = m_index.find(path);
        if (found == m_index.end()) return;
        close(found->second->fd);
        m_lru.erase(found->second);
        m_index.erase(found);
    }

private:
    static constexpr size_t kCapacity = 32;
    struct Entry {
        std::string path;
        int fd;
    };
    std::mutex m_mutex;
    std::list<Entry> m_lru;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

std::atomic<CKvLogger*> g_instance{nullptr};

// Whether path is a regular file this process may write to.
bool IsWritableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Moves the file to "<path>.1" after shifting the older backups up by one
// (the oldest beyond count is dropped); with no backups it is emptied.
// Caller holds the cache lock.
void Rotate(LogFileCache& cache, const std::string& path, int backups) {
    cache.evict(path);
    if (backups <= 0) {
        if (truncate(path.c_str(), 0) != 0) {
            // A file that cannot be emptied is reported by the write that follows.
        }
        return;
    }
    unlink((path + "." + std::to_string(backups)).c_str());
    for (int i = backups - 1; i >= 1; --i)
        rename((path + "." + std::to_string(i)).c_str(), (path + "." + std::to_string(i + 1)).c_str());
    rename(path.c_str(), (path + ".1").c_str());
}


// The parts of a format: literal text and %token% names, with "\n" turned
// into a line break.
struct FormatPart {
    bool token;
    std::wstring text;  // the literal, or the token's name without "%"
};

bool IsKnownToken(const std::wstring& name) {
    return name == L"date" || name == L"time" || name == L"loglevel" || name == L"logstring" || name == L"file" ||
           name == L"line";
}

std::vector<FormatPart> ParseFormat(const std::wstring& format) {
    std::vector<FormatPart> parts;
    auto literal = [&parts](const std::wstring& text) {
        if (text.empty()) return;
        if (!parts.empty() && !parts.back().token)
            parts.back().text += text;
        else
            parts.push_back({false, text});
    };
    size_t i = 0;
    while (i < format.size()) {
        const wchar_t c = format[i];
        if (c == L'\\' && i + 1 < format.size() && format[i + 1] == L'n') {
            literal(L"\n");
            i += 2;
            continue;
        }
        if (c == L'%') {
            const size_t end = format.find(L'%', i + 1);
            if (end != std::wstring::npos && IsKnownToken(format.substr(i + 1, end - i - 1))) {
                parts.push_back({true, format.substr(i + 1, end - i - 1)});
                i = end + 1;
                continue;
            }
        }
        literal(std::wstring(1, c));
        ++i;
    }
    return parts;
}

bool IsLetter(wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; }

// The level word starting at pos, or -1.
int LevelWordAt(const std::wstring& line, size_t pos) {
    for (int level = KvLogDebug; level <= KvLogCritical; ++level) {
        const std::wstring word = CKvLoggerConfiguration::levelName(level);
        if (pos + word.size() > line.size()) continue;
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
            same = std::towlower(static_cast<wint_t>(line[pos + k])) == static_cast<wint_t>(word[k]);
        if (same && (pos + word.size() == line.size() || !IsLetter(line[pos + word.size()]))) return level;
    }
    return -1;
}

// A token's text in a line spans at most this many characters, which keeps
// the matcher cheap on long lines.
constexpr size_t kMaxTokenWidth = 1024;

// Matches parts[i..] (the format before its level token) against line from
// pos; gives the level found right after them, or -1.
int MatchPrefix(const std::vector<FormatPart>& parts, size_t i, const std::wstring& line, size_t pos) {
    if (i == parts.size()) return LevelWordAt(line, pos);
    const FormatPart& part = parts[i];
    if (!part.token) {
        if (line.compare(pos, part.text.size(), part.text) != 0) return -1;
        return MatchPrefix(parts, i + 1, line, pos + part.text.size());
    }
    // Consecutive tokens match as one run of any text.
    size_t next = i + 1;
    while (next < parts.size() && parts[next].token) ++next;
    const size_t limit = std::min(line.size(), pos + kMaxTokenWidth);
    if (next < parts.size()) {
        // Only where the following literal occurs.
        const std::wstring& lit = parts[next].text;
        for (size_t at = line.find(lit, pos); at != std::wstring::npos && at <= limit; at = line.find(lit, at + 1)) {
            const int level = MatchPrefix(parts, next, line, at);
            if (level >= 0) return level;
        }
        return -1;
    }
    for (size_t at = pos; at <= limit; ++at) {
        const int level = LevelWordAt(line, at);
        if (level >= 0) return level;
    }
    return -1;
}

std::string TimeStamp(const char* strftimeFormat, bool millis) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char buffer[64];
    size_t n = strftime(buffer, sizeof buffer, strftimeFormat, &local);
    if (millis) n += static_cast<size_t>(snprintf(buffer + n, sizeof buffer - n, ".%03ld", now.tv_nsec / 1000000));
    return std::string(buffer, n);
}

}  // namespace

CKvLogger::CKvLogger() = default;

CKvLogger::~CKvLogger() {
    CKvLogger* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_path.empty()) {
        LogFileCache& cache = LogFileCache::get();
        std::lock_guard<std::mutex> cacheLock(cache.mutex());
        cache.evict(m_path);
    }
}

CKvLogger& CKvLogger::instance() {
    if (CKvLogger* logger = g_instance.load()) return *logger;
    // Never destroyed, for records written while statics are torn down.
    static CKvLogger* builtIn = new CKvLogger;
    return *builtIn;
}

void CKvLogger::setInstance(CKvLogger* logger) { g_instance.store(logger); }

CKvLogDirectory::CKvLogDirectory(const std::wstring& path, bool listRegularFiles) : m_path(WideToUtf8(path)) {
    while (m_path.size() > 1 && m_path.back() == '/') m_path.pop_back();
    m_fd = ::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || !listRegularFiles) return;
    const int listing = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!directory) {
        if (listing >= 0) ::close(listing);
        return;  // every name is checked in full
    }
    // Only entries the file system names as regular files; links, unknown
    // types and everything made later are checked in full.
    while (const dirent* entry = ::readdir(directory))
        if (entry->d_type == DT_REG) m_regularFiles.emplace(entry->d_name);
    ::closedir(directory);
}

CKvLogDirectory::~CKvLogDirectory() {
    if (m_fd >= 0) close(m_fd);
}

bool CKvLogDirectory::isWritableFile(const std::string& name) const {
    if (m_fd < 0 || name.empty() || name.find('/') != std::string::npos) return false;
    // A file listed but gone since fails the access check as a missing one.
    if (m_regularFiles.count(name)) return faccessat(m_fd, name.c_str(), W_OK, AT_EACCESS) == 0;
    struct stat st {};
    return fstatat(m_fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
           faccessat(m_fd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

void CKvLogger::initlog(const std::wstring& path, const CKvLoggerConfiguration& configuration) {
    const std::string narrow = WideToUtf8(path);
    open(narrow, configuration, IsWritableFile(narrow));
}

void CKvLogger::initlog(const std::wstring& path, const CKvLoggerConfiguration& configuration,
                        const CKvLogDirectory& directory) {
    const std::string narrow = WideToUtf8(path);
    const size_t slash = narrow.rfind('/');
    const bool inside = directory.isOpen() && slash != std::string::npos &&
                        narrow.compare(0, slash, directory.path()) == 0 && slash == directory.path().size();
    open(narrow, configuration, inside ? directory.isWritableFile(narrow.substr(slash + 1)) : IsWritableFile(narrow));
}

// A writable log file that is there already is opened by its first record;
// opening it now would only push another file out of the cache.
void CKvLogger::open(const std::string& path, const CKvLoggerConfiguration& configuration, bool present) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!present) {
        LogFileCache& cache = LogFileCache::get();
        std::lock_guard<std::mutex> cacheLock(cache.mutex());
        if (cache.acquire(path) < 0) {
            const int err = errno;
            throw Exception(L"The log file " + Utf8ToWide(path) + L" cannot be opened: " + Utf8ToWide(strerror(err)),
                            err);
        }
    }
    m_path = path;
    m_configuration = configuration;
    m_freshStartPending = !configuration.getAppend();
    m_failureReported = false;
    m_level = configuration.getLevel();
    m_open = true;
}

void CKvLogger::reconfigure(const CKvLoggerConfiguration& configuration) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_configuration = configuration;
    if (configuration.getAppend()) m_freshStartPending = false;
    m_level = configuration.getLevel();
}

CKvLoggerConfiguration CKvLogger::getConfiguration() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configuration;
}

bool CKvLogger::isEnabledFor(int level) const { return m_open.load() && level >= m_level.load(); }

std::wstring CKvLogger::getLogFileName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Utf8ToWide(m_path);
}

void CKvLogger::log(const std::vector<CKvLogRecord>& records) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open) return;
    std::string lines;
    for (const CKvLogRecord& record : records) {
        if (record.level < m_configuration.getLevel()) continue;
        lines += formatLine(m_configuration.getFormat(), record.level, record.text,
                            record.source.empty() ? nullptr : record.source.c_str(), record.line);
    }
    if (!lines.empty()) write(lines);
}

void CKvLogger::log(int level, const char* text, const char* source, int line) {
    if (!isEnabledFor(level)) return;
    log(level, Utf8ToWide(text ? text : ""), source, line);
}

void CKvLogger::log(int level, const std::wstring& text, const char* source, int line) {
    if (!isEnabledFor(level)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (level < m_configuration.getLevel()) return;
    write(formatLine(m_configuration.getFormat(), level, text, source, line));
}

// Caller holds m_mutex.
void CKvLogger::write(const std::string& lines) {
    LogFileCache& cache = LogFileCache::get();
    std::lock_guard<std::mutex> cacheLock(cache.mutex());
    const uint64_t maxSize = m_configuration.getMaxSize();
    const int backups = m_configuration.getBackupCount();

    int fd = cache.acquire(m_path);
    struct stat st {};
    bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (ok && st.st_nlink == 0) {
        // The file was removed under us: start a new one.
        cache.evict(m_path);
        fd = cache.acquire(m_path);
        ok = fd >= 0 && fstat(fd, &st) == 0;
    }
    if (ok && m_freshStartPending) {
        m_freshStartPending = false;
        if (st.st_size > 0) {
            Rotate(cache, m_path, backups);
            fd = cache.acquire(m_path);
            ok = fd >= 0 && fstat(fd, &st) == 0;
        }
    }
    if (ok && maxSize > 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) + lines.size() > maxSize) {
        Rotate(cache, m_path, backups);
        fd = cache.acquire(m_path);
        ok = fd >= 0;
    }
    if (ok) ok = WriteAllToDescriptor(fd, lines.data(), lines.size());
    if (!ok && !m_failureReported) {
        // Logging never throws; the first failure of a file is told once.
        m_failureReported = true;
        fprintf(stderr, "cannot write the log file %s: %s\n", m_path.c_str(), strerror(errno));
    }
}

std::string CKvLogger::formatLine(const std::wstring& format, int level, const std::wstring& text, const char* source,
                                  int line) {
    std::string out;
    for (const FormatPart& part : ParseFormat(format)) {
        if (!part.token)
            out += WideToUtf8(part.text);
        else if (part.text == L"date")
            out += TimeStamp("%Y-%m-%d", false);
        else if (part.text == L"time")
            out += TimeStamp("%H:%M:%S", true);
        else if (part.text == L"loglevel")
            out += WideToUtf8(CKvLoggerConfiguration::levelName(level));
        else if (part.text == L"logstring")
            out += WideToUtf8(text);
        else if (part.text == L"file")
            out += source ? source : "";
        else if (part.text == L"line")
            out += line >= 0 ? std::to_string(line) : std::string();
    }
    return out;
}

int CKvLogger::findLogLevel(const std::wstring& line, const CKvLoggerConfiguration& configuration) {
    std::vector<FormatPart> parts = ParseFormat(configuration.getFormat());
    size_t levelAt = 0;
    while (levelAt < parts.size() && !(parts[levelAt].token && parts[levelAt].text == L"loglevel")) ++levelAt;
    if (levelAt == parts.size()) return -1;
    parts.resize(levelAt);
    return MatchPrefix(parts, 0, line, 0);
}

bool CKvLogger::filterLog(const std::wstring& entry, const CKvLoggerConfiguration& configuration) {
    const int level = findLogLevel(entry.substr(0, entry.find(L'\n')), configuration);
    return level < 0 || level >= configuration.getLevel();
}

bool CKvLogger::filterLogEx(const std::wstring& line, const CKvLoggerConfiguration& configuration, int& level) {
    level = findLogLevel(line.substr(0, line.find(L'\n')), configuration);
    return level >= 0 && level >= configuration.getLevel();
}
