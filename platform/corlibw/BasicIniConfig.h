#pragma once
// A BasicConfig bound to an ini file (IniFile rules): loaded from it and
// saved back into it. Saving keeps the file's comments, other lines and
// encoding, and rewrites only what changed.

#include "corlibw/BasicConfig.h"

#include <string>

class BasicIniConfig : public BasicConfig {
public:
    BasicIniConfig();
    // With load, the file is read at once (a missing file gives an empty store).
    explicit BasicIniConfig(const std::wstring& path, bool load = true);
    ~BasicIniConfig() override;

    BasicIniConfig(const BasicIniConfig&) = default;
    BasicIniConfig& operator=(const BasicIniConfig&) = default;

    // Replaces the content with the file's. False when the file does not
    // exist or cannot be read; the store is then empty.
    bool loadFromFile();
    bool loadFromFile(const std::wstring& path);
    // Writes the content into the file. Throws Exception on failure, and
    // when the store has no file.
    void saveToFile() const;
    void saveToFile(const std::wstring& path);

    const std::wstring& getFileName() const { return m_path; }
    void setFileName(const std::wstring& path) { m_path = path; }

private:
    std::wstring m_path;
};
