#include "repository/PackageDescriptor.h"

#include "core/SplitQuoted.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <vector>

PackageDescriptor::PackageDescriptor(const std::wstring& path) : m_path(path) {}

bool PackageDescriptor::Parse() {
    std::string bytes;
    try {
        bytes = ReadFileBytes(m_path);
    } catch (const Exception&) {
        return false;
    }
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        text = Utf16LEToWide(bytes.data() + 2, (bytes.size() - 2) & ~size_t(1));
    else
        text = Utf8ToWide(bytes);

    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        if (!ParseLine(text.substr(start, end - start))) return false;
        start = end + 1;
    }
    return m_id != kNoId && !m_name.empty() && !m_pluginFile.empty() && !m_installerArchive.empty() &&
           (!m_templateFile.empty() || !m_guiPluginFile.empty());
}

bool PackageDescriptor::ParseLine(std::wstring line) {
    const size_t comment = line.find(L'#');
    if (comment != std::wstring::npos) line.erase(comment);
    trim(line);
    if (line.empty()) return true;

    std::vector<std::wstring> pieces;
    SplitQuoted(pieces, line, L"=", true, true);
    if (pieces.size() == 1) {
        pieces.clear();
        SplitQuoted(pieces, line, L":", true, true);
    }
    if (pieces.size() != 2) return false;
    std::wstring key = get_trim(pieces[0]);
    const std::wstring value = get_trim(pieces[1]);
    upper(key);

    if (key == L"ID") {
        if (value.empty() || value.size() > 10) return false;
        uint64_t id = 0;
        for (wchar_t c : value) {
            if (c < L'0' || c > L'9') return false;
            id = id * 10 + static_cast<uint64_t>(c - L'0');
        }
        // All bits set means "no id".
        if (id >= kNoId) return false;
        m_id = static_cast<uint32_t>(id);
    } else if (key == L"NAME") {
        m_name = value;
    } else if (key == L"TEMPLATE") {
        m_templateFile = value;
    } else if (key == L"PLUGIN") {
        m_pluginFile = value;
    } else if (key == L"ARCHIVE") {
        m_installerArchive = value;
    } else if (key == L"REPORTING") {
        m_reportLibrary = value;
    } else if (key == L"VENDOR") {
        m_vendor = value;
    } else if (key == L"OS") {
        m_operatingSystems = value;
    } else if (key == L"VERSION") {
        m_version = value;
    } else if (key == L"GUIPLUGIN") {
        m_guiPluginFile = value;
    } else if (key == L"ICON") {
        m_iconFile = value;
    } else if (key == L"VEKMINVERSION") {
        m_lowestServerVersion = value;
    }
    return true;
}
