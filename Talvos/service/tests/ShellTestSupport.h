#pragma once
// Helpers of the service-shell tests: temporary directories, files, the
// registry file of a test, captured logs, and checks that must run in a
// process of their own (the server keeps its paths once read).

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace shelltest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "talvos-shell-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::wstring wpath() const { return Utf8ToWide(m_path.string()); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    std::wstring wfile(const std::string& name) const { return Utf8ToWide((m_path / name).string()); }

private:
    fs::path m_path;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned FileMode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

inline ino_t FileInode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_ino;
}

// Points ORLANI_REGISTRY at a registry file of the test holding the
// server's key with the given value lines ("ServerPath=/x").
inline void UseRegistry(const fs::path& file, const std::string& valueLines) {
    WriteFile(file, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\n" + valueLines);
    setenv("ORLANI_REGISTRY", file.c_str(), 1);
}

// Makes a log file of the test the process-wide logger for its lifetime.
class CapturedLog {
public:
    explicit CapturedLog(const fs::path& file, int level = KvLogDebug) : m_file(file) {
        m_logger.initlog(Utf8ToWide(file.string()), CKvLoggerConfiguration(level, L"%loglevel% %logstring%\n"));
        CKvLogger::setInstance(&m_logger);
    }
    ~CapturedLog() { CKvLogger::setInstance(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    CKvLogger& logger() { return m_logger; }
    std::string Text() const { return ReadFile(m_file); }

private:
    fs::path m_file;
    CKvLogger m_logger;
};

// Runs the body in a process of its own, started afresh from the test
// program, so that nothing the server keeps process-wide (its paths, its
// globals) is left from another test. The body's failures fail the test.
template <class Body>
void ExpectInFreshProcess(Body body) {
    // The "threadsafe" style starts the child as a new run of the test
    // program, so it begins with nothing kept.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::fflush(nullptr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace shelltest
