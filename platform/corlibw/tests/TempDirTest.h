#pragma once
// A fresh temporary directory per test, removed afterwards, with helpers to
// put and get whole files in it.

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class KvTempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corlibw-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // The path of a file in the directory, wide and narrow.
    std::wstring Path(const std::string& name) const { return Utf8ToWide((m_dir / name).string()); }
    std::string N(const std::string& name) const { return (m_dir / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(N(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const { return ReadFileBytes(Path(name)); }

    std::filesystem::path m_dir;
};
