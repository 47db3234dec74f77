#pragma once
// A fresh temporary directory per test, removed afterwards, with helpers to
// put and get whole files in it.

#include "CTestTempDir.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class KvTempDirTest : public ::testing::Test {
protected:
    // The path of a file in the directory, wide and narrow.
    std::wstring Path(const std::string& name) const { return Utf8ToWide((m_dir / name).string()); }
    std::string N(const std::string& name) const { return (m_dir / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(N(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const { return ReadFileBytes(Path(name)); }

    CTestTempDir m_tmp{"corlibw-test"};
    std::filesystem::path m_dir{m_tmp.Path()};
};
