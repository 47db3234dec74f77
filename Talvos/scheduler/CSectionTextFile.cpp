#include "scheduler/CSectionTextFile.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <optional>

namespace {

std::wstring DecodeUtf16Le(const std::string& bytes, size_t offset) {
    std::wstring text;
    text.reserve((bytes.size() - offset) / 2);
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = static_cast<uint8_t>(bytes[i]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1]))
                                                                   << 8;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low =
                static_cast<uint8_t>(bytes[i + 2]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        // A lone surrogate cannot stand in a wide text: the replacement character.
        text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'\xFFFD' : static_cast<wchar_t>(unit));
    }
    return text;
}

}  // namespace

CSectionTextFile::CSectionTextFile(const std::wstring& path) { Load(path); }

void CSectionTextFile::Load(const std::wstring& path) {
    m_sections.clear();
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        LoadText(DecodeUtf16Le(bytes, 2));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        LoadText(Utf8ToWide(std::string_view(bytes).substr(3)));
    } else {
        LoadText(Utf8ToWide(bytes));
    }
}

void CSectionTextFile::LoadText(const std::wstring& text) {
    m_sections.clear();
    std::optional<std::wstring> name;
    std::wstring collected;
    auto store = [&] {
        // The first section of a name stays.
        if (name) m_sections.emplace(*name, collected);
    };
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find(L'\n', position);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(position, end - position);
        position = end + 1;
        while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();

        if (line.size() >= 4 && line.front() == L'[' && line.back() == L']') {
            store();
            name = line.substr(1, line.size() - 2);
            collected.clear();
        } else if (name) {
            if (!collected.empty()) collected += L"\r\n";
            collected += line;
        }
    }
    store();
}

bool CSectionTextFile::Find(const std::wstring& name, std::wstring& text) const {
    auto found = m_sections.find(name);
    if (found == m_sections.end()) return false;
    text = found->second;
    return true;
}
