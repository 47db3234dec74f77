#pragma once
// Helpers of the node-tree tests: temporary directories, file bytes, the
// server's message table, and the message id of a localized exception.

#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>

namespace nodetest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "talvos-nodes-XXXXXX").string();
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
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads the server's own message file into the process-wide table and makes
// it the table of node logs and of localized exceptions (once per process).
inline void UseServerMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::wstring path = Utf8ToWide(std::string(KV_TEST_SOURCE_DIR) + "/../../service/messages.txt");
        if (!GetLocalizer().Load(path)) throw std::runtime_error("messages.txt could not be loaded");
        SetMessageLocalizer(&GetLocalizer());
        SetExceptionLocalizer(&GetLocalizer());
    });
}

// The message id in the language-independent text of an exception, or -1.
inline long MessageIdOf(const Exception& e) {
    const std::wstring text = e.twhat();
    const size_t open = text.find(L";[");
    if (open == std::wstring::npos) return -1;
    return std::wcstol(text.c_str() + open + 2, nullptr, 10);
}

}  // namespace nodetest
