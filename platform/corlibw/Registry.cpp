#include "corlibw/Registry.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultRegistryPath = "/etc/orlani/registry.ini";

struct RootName {
    RegistryRoot root;
    const wchar_t* name;
};

constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},   {HKEY_USERS, L"HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
};

const wchar_t* RootText(HKEY root) {
    for (const auto& r : kRoots)
        if (r.root == root) return r.name;
    return nullptr;
}

// A key path as compared: blanks and backslashes at either end dropped.
std::wstring NormalizeKey(std::wstring_view key) {
    std::wstring k = get_trim(key);
    erase_trails(k, L"\\");
    return k;
}

struct Entry {
    enum Kind { Other, Section, Value } kind = Other;
    size_t first = 0;  // physical lines [first, last]
    size_t last = 0;
    // Section
    uint32_t root = 0;  // 0: not a key we read (unknown root, deletion)
    std::wstring path;
    // Value
    std::wstring name;
    uint32_t type = REG_NONE;
    std::wstring text;
    uint32_t dword = 0;
};

struct RegistryFile {
    std::vector<std::wstring> lines;
    std::vector<Entry> entries;
    std::wstring newline = L"\n";
};

// Reads a quoted text starting at s[i] == '"'; i ends after the closing
// quote. False when the quote is not closed.
bool ParseQuoted(std::wstring_view s, size_t& i, std::wstring& out) {
    out.clear();
    for (++i; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (c == L'"') {
            ++i;
            return true;
        }
        if (c == L'\\' && i + 1 < s.size() && (s[i + 1] == L'\\' || s[i + 1] == L'"')) {
            out += s[++i];
            continue;
        }
        out += c;
    }
    return false;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Parses the data of a value ("text", dword:..., hex...:..., or plain text).
bool ParseData(std::wstring_view data, Entry& e) {
    if (!data.empty() && data[0] == L'"') {
        size_t i = 0;
        if (!ParseQuoted(data, i, e.text)) return false;
        if (!get_trim(data.substr(i)).empty()) return false;
        e.type = REG_SZ;
        return true;
    }
    if (StartsWithNoCase(data, L"dword:")) {
        const std::wstring_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t v = 0;
        for (wchar_t c : digits) {
            if (!IsHexDigit(c)) return false;
            v = v * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
        }
        e.type = REG_DWORD;
        e.dword = v;
        return true;
    }
    if (StartsWithNoCase(data, L"hex:")) {
        e.type = REG_BINARY;
        return true;
    }
    if (StartsWithNoCase(data, L"hex(")) {
        const size_t close = data.find(L')');
        if (close == std::wstring_view::npos || close == 4 || close + 1 >= data.size() || data[close + 1] != L':')
            return false;
        uint32_t v = 0;
        for (wchar_t c : data.substr(4, close - 4)) {
            if (!IsHexDigit(c)) return false;
            v = v * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
        }
        e.type = v;
        return true;
    }
    e.type = REG_SZ;
    e.text = std::wstring(data);
    return true;
}

bool ParseValue(std::wstring_view s, Entry& e) {
    size_t i = 0;
    if (s[0] == L'"') {
        if (!ParseQuoted(s, i, e.name)) return false;
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
        if (i >= s.size() || s[i] != L'=') return false;
    } else {
        i = s.find(L'=');
        if (i == std::wstring_view::npos) return false;
        e.name = get_trim(s.substr(0, i));
        if (e.name.empty()) return false;
        if (e.name == L"@") e.name.clear();  // the default value
    }
    return ParseData(get_trim(s.substr(i + 1)), e);
}

void ParseSection(std::wstring_view inner, Entry& e) {
    e.kind = Entry::Section;
    e.root = 0;
    if (!inner.empty() && inner[0] == L'-') return;  // a deleted key
    const size_t sep = inner.find(L'\\');
    const std::wstring rootName = get_trim(inner.substr(0, sep));
    for (const auto& r : kRoots)
        if (EqualsNoCase(rootName, r.name)) e.root = r.root;
    e.path = sep == std::wstring_view::npos ? std::wstring() : NormalizeKey(inner.substr(sep + 1));
}

std::wstring DecodeFile(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf16LEToWide(bytes.data() + 2, bytes.size() - 2);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Utf8ToWide(std::string_view(bytes).substr(3));
    return Utf8ToWide(bytes);
}

RegistryFile Parse(const std::string& bytes) {
    RegistryFile f;
    const std::wstring text = DecodeFile(bytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
            f.newline = L"\r\n";
        }
        f.lines.push_back(std::move(line));
        start = end + 1;
    }

    for (size_t n = 0; n < f.lines.size(); ++n) {
        Entry e;
        e.first = e.last = n;
        const std::wstring s = get_trim(f.lines[n]);
        if (s.empty() || s[0] == L';' || s[0] == L'#') {
            e.kind = Entry::Other;
        } else if (s[0] == L'[') {
            if (s.back() == L']') ParseSection(std::wstring_view(s).substr(1, s.size() - 2), e);
        } else {
            if (ParseValue(s, e)) {
                e.kind = Entry::Value;
                // Data of the hex forms may go on over lines that end with '\'.
                std::wstring tail = s;
                while (e.type != REG_SZ && e.type != REG_DWORD && !tail.empty() && tail.back() == L'\\' &&
                       e.last + 1 < f.lines.size())
                    tail = get_trim(f.lines[++e.last]);
                n = e.last;
            }
        }
        f.entries.push_back(std::move(e));
    }
    return f;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    bytes = s.str();
    return true;
}

// Index of the entry that defines the value (the last one), or -1.
long FindValue(const RegistryFile& f, HKEY root, const std::wstring& key, const std::wstring& name) {
    long found = -1;
    bool inKey = false;
    for (size_t i = 0; i < f.entries.size(); ++i) {
        const Entry& e = f.entries[i];
        if (e.kind == Entry::Section)
            inKey = e.root == root && EqualsNoCase(e.path, key);
        else if (e.kind == Entry::Value && inKey && EqualsNoCase(e.name, name))
            found = static_cast<long>(i);
    }
    return found;
}

bool Lookup(HKEY root, const std::wstring& key, const std::wstring& name, Entry& out) {
    std::string bytes;
    if (!ReadBytes(GetRegistryFilePath(), bytes)) return false;
    const RegistryFile f = Parse(bytes);
    const long i = FindValue(f, root, NormalizeKey(key), name);
    if (i < 0) return false;
    out = f.entries[static_cast<size_t>(i)];
    return true;
}

[[noreturn]] void Fail(const std::wstring& what, const std::string& path, int err) {
    std::wstring text = what + L" " + Utf8ToWide(path);
    if (err) text += L": " + Utf8ToWide(std::strerror(err));
    throw Exception(text, REGISTRY_ERROR_CODE);
}

bool HasLineBreak(std::wstring_view s) { return s.find_first_of(L"\r\n") != std::wstring_view::npos; }

std::wstring Quote(std::wstring_view s) {
    std::wstring q = L"\"";
    for (wchar_t c : s) {
        if (c == L'\\' || c == L'"') q += L'\\';
        q += c;
    }
    q += L'"';
    return q;
}

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsPlainName(const std::wstring& name) {
    return !name.empty() && name != L"@" && name.find(L'=') == std::wstring::npos && !IsBlankChar(name.front()) &&
           !IsBlankChar(name.back()) && std::wstring_view(L"\"[;#").find(name.front()) == std::wstring_view::npos;
}

// The name as written before '=': as it is, quoted, or @ for the default.
std::wstring NameText(const std::wstring& name) {
    if (name.empty()) return L"@";
    return IsPlainName(name) ? name : Quote(name);
}

// `Name=text` where that reads back as the same REG_SZ value, the quoted form
// otherwise.
std::wstring ValueLine(const std::wstring& name, const std::wstring& text) {
    const bool plainName = IsPlainName(name);
    const bool plainText = (text.empty() || (!IsBlankChar(text.front()) && !IsBlankChar(text.back()))) &&
                           (text.empty() || text.front() != L'"') && !StartsWithNoCase(text, L"dword:") &&
                           !StartsWithNoCase(text, L"hex:") && !StartsWithNoCase(text, L"hex(");
    if (plainName && plainText) return name + L"=" + text;
    return (name.empty() ? std::wstring(L"@") : Quote(name)) + L"=" + Quote(text);
}

// Holds the writers' lock file while it lives.
class WriterLock {
public:
    explicit WriterLock(const std::string& path) {
        const std::string lockPath = path + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) Fail(L"Cannot open the registry lock file", lockPath, errno);
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(m_fd);
                Fail(L"Cannot lock the registry file", lockPath, err);
            }
        }
    }
    ~WriterLock() { ::close(m_fd); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    int m_fd = -1;
};

void WriteAtomically(const std::string& path, const std::string& bytes) {
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(L"Cannot create a temporary file beside", path, errno);
    int err = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        Fail(L"Cannot write the registry file", path, err);
    }
}

void SetValueLine(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& line) {
    const wchar_t* rootText = RootText(root);
    if (!rootText)
        throw Exception(L"Unknown registry root " + std::to_wstring(static_cast<uint32_t>(root)), REGISTRY_ERROR_CODE);
    const std::wstring k = NormalizeKey(key);
    if (HasLineBreak(k) || HasLineBreak(name) || HasLineBreak(line))
        throw Exception(L"A registry key, value name or text cannot hold a line break", REGISTRY_ERROR_CODE);

    const std::string path = GetRegistryFilePath();
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) Fail(L"Cannot create the directory of the registry file", path, ec.value());

    WriterLock lock(path);
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        if (::access(path.c_str(), F_OK) == 0) Fail(L"Cannot read the registry file", path, EACCES);
        bytes.clear();
    }
    RegistryFile f = Parse(bytes);
    std::vector<std::wstring>& lines = f.lines;

    const long found = FindValue(f, root, k, name);
    if (found >= 0) {
        const Entry& e = f.entries[static_cast<size_t>(found)];
        lines.erase(lines.begin() + static_cast<long>(e.first) + 1, lines.begin() + static_cast<long>(e.last) + 1);
        lines[e.first] = line;
    } else {
        // After the last non-blank line of the last section of the key.
        long insertAfter = -1;
        bool inKey = false;
        for (const Entry& e : f.entries) {
            if (e.kind == Entry::Section) {
                inKey = e.root == root && EqualsNoCase(e.path, k);
                if (inKey) insertAfter = static_cast<long>(e.last);
            } else if (inKey && !get_trim(lines[e.first]).empty()) {
                insertAfter = static_cast<long>(e.last);
            }
        }
        if (insertAfter >= 0) {
            lines.insert(lines.begin() + insertAfter + 1, line);
        } else {
            if (!lines.empty() && !get_trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back(L"[" + std::wstring(rootText) + (k.empty() ? L"" : L"\\" + k) + L"]");
            lines.push_back(line);
        }
    }

    std::wstring text;
    for (const auto& l : lines) text += l + f.newline;
    WriteAtomically(path, WideToUtf8(text));
}

}  // namespace

std::string GetRegistryFilePath() {
    const char* env = std::getenv("ORLANI_REGISTRY");
    if (env && *env) return env;
    return kDefaultRegistryPath;
}

bool GetRegKeyValue(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& value) {
    Entry e;
    if (!Lookup(root, key, valueName, e)) return false;
    if (e.type == REG_SZ) {
        value = e.text;
        return true;
    }
    if (e.type == REG_DWORD) {
        value = std::to_wstring(e.dword);
        return true;
    }
    return false;
}

bool ReadRegistryString(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& value) {
    Entry e;
    if (!Lookup(root, key, valueName, e) || e.type != REG_SZ) return false;
    value = e.text;
    return true;
}

bool GetRegKeyDword(HKEY root, const std::wstring& key, const std::wstring& valueName, uint32_t& value) {
    Entry e;
    if (!Lookup(root, key, valueName, e) || e.type != REG_DWORD) return false;
    value = e.dword;
    return true;
}

void SetRegKeyValue(HKEY root, const std::wstring& key, const std::wstring& valueName, const std::wstring& value) {
    SetValueLine(root, key, valueName, ValueLine(valueName, value));
}

void SetRegKeyDword(HKEY root, const std::wstring& key, const std::wstring& valueName, uint32_t value) {
    wchar_t digits[9];
    swprintf(digits, 9, L"%08x", value);
    SetValueLine(root, key, valueName, NameText(valueName) + L"=dword:" + digits);
}
