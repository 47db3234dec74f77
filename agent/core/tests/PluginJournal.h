#pragma once
// The journal that the fixture plug-ins keep of their calls, one file a
// library in a directory of the test (FIXTURE_JOURNAL_DIR).

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

class PluginJournal {
public:
    explicit PluginJournal(const std::wstring& directory) : m_directory(directory) {
        CreateDir(directory);
        ::setenv("FIXTURE_JOURNAL_DIR", WideToUtf8(directory).c_str(), 1);
    }
    // The calls that a fixture library recorded, in order.
    std::vector<std::string> Lines(const std::string& plugin) const {
        const std::wstring path = m_directory + L"/" + Utf8ToWide(plugin) + L".journal";
        std::vector<std::string> lines;
        if (!FileExists(path)) return lines;
        std::istringstream text(ReadFileBytes(path));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    bool Has(const std::string& plugin, const std::string& line) const {
        for (const std::string& l : Lines(plugin))
            if (l == line) return true;
        return false;
    }

private:
    std::wstring m_directory;
};
