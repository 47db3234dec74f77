#pragma once
// A fresh directory for one test in the temporary directory (TMPDIR, else
// /tmp), removed with everything in it when the object goes.

#include "corlibw/StringConv.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class CTestTempDir {
public:
    // prefix begins the directory's name, so that a directory left behind
    // tells which tests made it.
    explicit CTestTempDir(const std::string& prefix = "kvtest") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        m_path = pattern;
    }
    ~CTestTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTestTempDir(const CTestTempDir&) = delete;
    CTestTempDir& operator=(const CTestTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::wstring WPath() const { return Utf8ToWide(m_path); }
    // The path of an entry of the directory.
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(m_path) / name; }
    std::wstring WPath(const std::string& name) const { return Utf8ToWide((*this / name).string()); }
    // A subdirectory, made when it is missing.
    std::filesystem::path Dir(const std::string& name) const {
        std::filesystem::create_directories(*this / name);
        return *this / name;
    }

private:
    std::string m_path;
};
