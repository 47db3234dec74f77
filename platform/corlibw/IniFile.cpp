#include "corlibw/IniFile.h"

#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <mutex>

namespace {

constexpr size_t npos = std::wstring::npos;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring TrimBlanks(std::wstring_view text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::wstring(text.substr(b, e - b));
}

bool IsQuote(wchar_t c) { return c == L'"' || c == L'\''; }

bool HasLineBreak(std::wstring_view text) { return text.find_first_of(L"\r\n") != npos; }

[[noreturn]] void Refuse(const std::wstring& what, std::wstring_view text) {
    throw Exception(L"Cannot store " + what + L" \"" + std::wstring(text) + L"\" in an ini file", EINVAL);
}

void CheckSectionName(std::wstring_view section) {
    if (HasLineBreak(section) || TrimBlanks(section) != section) Refuse(L"the section name", section);
}

void CheckKeyName(std::wstring_view key) {
    if (key.empty() || HasLineBreak(key) || key.find(L'=') != npos || TrimBlanks(key) != key || key[0] == L'[' ||
        key[0] == L';' || key[0] == L'#') {
        Refuse(L"the key name", key);
    }
}

// The text after "key=" that reads back as the value.
std::wstring FormatValue(std::wstring_view value) {
    if (HasLineBreak(value)) Refuse(L"the value", value);
    const bool quote =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                           (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    if (!quote) return std::wstring(value);
    return L"\"" + std::wstring(value) + L"\"";
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const std::wstring& path) { Load(path); }

bool IniFile::Load(const std::wstring& path) {
    m_lines.clear();
    m_encoding = TextEncoding::Utf8;
    m_newline = L"\n";
    if (!FileExists(path)) return false;
    Parse(ReadFileBytes(path));
    return true;
}

IniFile::Line IniFile::ParseLine(std::wstring text, std::wstring end, bool inSection) {
    Line line;
    line.text = std::move(text);
    line.end = std::move(end);
    const std::wstring trimmed = TrimBlanks(line.text);
    if (trimmed.empty() || trimmed[0] == L';' || trimmed[0] == L'#') return line;
    if (trimmed[0] == L'[') {
        const size_t close = trimmed.rfind(L']');
        line.kind = Line::Section;
        line.name = TrimBlanks(close == npos || close == 0 ? std::wstring_view(trimmed).substr(1)
                                                           : std::wstring_view(trimmed).substr(1, close - 1));
        return line;
    }
    const size_t eq = trimmed.find(L'=');
    if (!inSection || eq == npos) return line;
    std::wstring name = TrimBlanks(std::wstring_view(trimmed).substr(0, eq));
    if (name.empty()) return line;
    std::wstring value = TrimBlanks(std::wstring_view(trimmed).substr(eq + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    line.kind = Line::Key;
    line.name = std::move(name);
    line.value = std::move(value);
    return line;
}

void IniFile::Parse(std::string_view bytes) {
    m_lines.clear();
    m_newline = L"\n";
    TextEncoding encoding;
    const std::wstring text = DecodeText(bytes, &encoding);
    SetEncoding(encoding);
    bool inSection = false;
    bool newlineKnown = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find(L'\n', start);
        std::wstring end;
        size_t stop;
        if (lf == npos) {
            stop = text.size();
            lf = text.size();
        } else if (lf > start && text[lf - 1] == L'\r') {
            stop = lf - 1;
            end = L"\r\n";
            lf += 1;
        } else {
            stop = lf;
            end = L"\n";
            lf += 1;
        }
        if (!newlineKnown && !end.empty()) {
            m_newline = end;
            newlineKnown = true;
        }
        Line line = ParseLine(text.substr(start, stop - start), std::move(end), inSection);
        if (line.kind == Line::Section) inSection = true;
        m_lines.push_back(std::move(line));
        start = lf;
    }
}

std::string IniFile::GetBytes() const {
    std::wstring text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.end;
    }
    return EncodeText(text, m_encoding);
}

void IniFile::Save(const std::wstring& path) const { WriteFileAtomic(path, GetBytes()); }

void IniFile::SetEncoding(TextEncoding encoding) {
    m_encoding = encoding == TextEncoding::Cp1252 ? TextEncoding::Utf8 : encoding;
}

bool IniFile::HasSection(std::wstring_view section) const {
    for (const Line& line : m_lines) {
        if (line.kind == Line::Section && EqualsNoCase(line.name, section)) return true;
    }
    return false;
}

size_t IniFile::FindKey(std::wstring_view section, std::wstring_view key) const {
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Section) {
            inSection = EqualsNoCase(line.name, section);
        } else if (inSection && line.kind == Line::Key && EqualsNoCase(line.name, key)) {
            return i;
        }
    }
    return npos;
}

bool IniFile::HasKey(std::wstring_view section, std::wstring_view key) const { return FindKey(section, key) != npos; }

std::wstring IniFile::GetString(std::wstring_view section, std::wstring_view key,
                                std::wstring_view defaultValue) const {
    const size_t i = FindKey(section, key);
    return i == npos ? std::wstring(defaultValue) : m_lines[i].value;
}

int32_t IniFile::GetInt(std::wstring_view section, std::wstring_view key, int32_t defaultValue) const {
    const size_t i = FindKey(section, key);
    return i == npos ? defaultValue : Str2Num(std::wstring_view(m_lines[i].value));
}

void IniFile::EnsureLastLineEnded() {
    if (!m_lines.empty() && m_lines.back().end.empty()) m_lines.back().end = m_newline;
}

void IniFile::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    CheckSectionName(section);
    CheckKeyName(key);
    const std::wstring formatted = FormatValue(value);

    const size_t found = FindKey(section, key);
    if (found != npos) {
        Line& line = m_lines[found];
        if (line.value == value) return;  // unchanged: keep the line as it is
        line.text = line.name + L"=" + formatted;
        line.value = std::wstring(value);
        return;
    }

    Line line;
    line.kind = Line::Key;
    line.name = std::wstring(key);
    line.value = std::wstring(value);
    line.text = line.name + L"=" + formatted;
    line.end = m_newline;

    // After the last key of the first section of that name.
    size_t header = npos;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section && EqualsNoCase(m_lines[i].name, section)) {
            header = i;
            break;
        }
    }
    if (header != npos) {
        size_t insertAt = header + 1;
        for (size_t i = header + 1; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i) {
            if (m_lines[i].kind == Line::Key) insertAt = i + 1;
        }
        if (m_lines[insertAt - 1].end.empty()) m_lines[insertAt - 1].end = m_newline;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
        return;
    }
    AddSection(section);
    m_lines.push_back(std::move(line));
}

void IniFile::AddSection(std::wstring_view section) {
    CheckSectionName(section);
    if (HasSection(section)) return;
    EnsureLastLineEnded();
    if (!m_lines.empty() && !TrimBlanks(m_lines.back().text).empty()) {
        Line blank;
        blank.end = m_newline;
        m_lines.push_back(std::move(blank));
    }
    Line header;
    header.kind = Line::Section;
    header.name = std::wstring(section);
    header.text = L"[" + header.name + L"]";
    header.end = m_newline;
    m_lines.push_back(std::move(header));
}

bool IniFile::DeleteKey(std::wstring_view section, std::wstring_view key) {
    bool removed = false;
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size();) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Section) inSection = EqualsNoCase(line.name, section);
        if (inSection && line.kind == Line::Key && EqualsNoCase(line.name, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            continue;
        }
        ++i;
    }
    return removed;
}

bool IniFile::DeleteSection(std::wstring_view section) {
    bool removed = false;
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size();) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Section) inSection = EqualsNoCase(line.name, section);
        if (inSection) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            continue;
        }
        ++i;
    }
    return removed;
}

std::vector<std::wstring> IniFile::GetSectionNames() const {
    std::vector<std::wstring> names;
    for (const Line& line : m_lines) {
        if (line.kind != Line::Section) continue;
        bool known = false;
        for (const auto& n : names) known = known || EqualsNoCase(n, line.name);
        if (!known) names.push_back(line.name);
    }
    return names;
}

std::vector<std::pair<std::wstring, std::wstring>> IniFile::GetSection(std::wstring_view section) const {
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    bool inSection = false;
    for (const Line& line : m_lines) {
        if (line.kind == Line::Section) {
            inSection = EqualsNoCase(line.name, section);
        } else if (inSection && line.kind == Line::Key) {
            bool known = false;
            for (const auto& kv : keys) known = known || EqualsNoCase(kv.first, line.name);
            if (!known) keys.emplace_back(line.name, line.value);
        }
    }
    return keys;
}

std::vector<std::wstring> IniFile::GetKeyNames(std::wstring_view section) const {
    std::vector<std::wstring> names;
    for (auto& kv : GetSection(section)) names.push_back(std::move(kv.first));
    return names;
}

// ---- the private-profile functions ----

namespace {

std::mutex& ProfileMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::wstring GetPrivateProfileStringW(const std::wstring& section, const std::wstring& key,
                                      const std::wstring& defaultValue, const std::wstring& path) {
    std::lock_guard<std::mutex> hold(ProfileMutex());
    try {
        return IniFile(path).GetString(section, key, defaultValue);
    } catch (const Exception&) {
        return defaultValue;
    }
}

int32_t GetPrivateProfileIntW(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                              const std::wstring& path) {
    std::lock_guard<std::mutex> hold(ProfileMutex());
    try {
        return IniFile(path).GetInt(section, key, defaultValue);
    } catch (const Exception&) {
        return defaultValue;
    }
}

bool WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const std::wstring& path) {
    if (!section) return false;
    std::lock_guard<std::mutex> hold(ProfileMutex());
    try {
        IniFile ini;
        const bool exists = ini.Load(path);
        bool changed;
        if (!key) {
            changed = ini.DeleteSection(section);
        } else if (!value) {
            changed = ini.DeleteKey(section, key);
        } else {
            const std::string before = exists ? ini.GetBytes() : std::string();
            ini.WriteString(section, key, value);
            changed = !exists || ini.GetBytes() != before;
        }
        if (changed) ini.Save(path);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::vector<std::wstring> GetPrivateProfileSectionNamesW(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(ProfileMutex());
    try {
        return IniFile(path).GetSectionNames();
    } catch (const Exception&) {
        return {};
    }
}

std::vector<std::wstring> GetPrivateProfileKeyNamesW(const std::wstring& section, const std::wstring& path) {
    std::lock_guard<std::mutex> hold(ProfileMutex());
    try {
        return IniFile(path).GetKeyNames(section);
    } catch (const Exception&) {
        return {};
    }
}
