/*
 * Turns an uploaded text file into host entries in two steps: Read decodes, splits and checks the
 * lines into m_entries, and GetHosts hands out copies with tidied group paths. Read has to run
 * first, as GetHosts adds nothing while m_entries is empty. ReadHostListFile does both with a
 * short-lived reader, whose destructor removes the file.
 */
#include "scheduler/CHostListProcessor.h"

#include "nodes/NodeTreeMessages.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cstdio>

namespace {

constexpr uint32_t kMalformedLine = 7336;

// Starts with one field and adds one per comma, so "a,b," gives three fields, the last one empty.
// There is no quoting: a name cannot contain a comma.
std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields(1);
    for (wchar_t c : line) {
        if (c == L',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The lines of the file as wide texts; a line that is no valid UTF-8 comes
// back empty in `bad` (its number).
std::vector<std::wstring> Lines(const std::string& bytes, size_t& bad) {
    bad = 0;
    std::vector<std::wstring> lines;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const std::wstring text = Utf16LEToWide(bytes.data() + 2, bytes.size() - 2);
        std::wstring line;
        for (wchar_t c : text) {
            if (c == L'\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    size_t start = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string raw = bytes.substr(start, end - start);
        const std::wstring line = Utf8ToWide(raw);
        // Invalid bytes show up as a difference once the text is encoded back. The number of the
        // first such line is kept, counted from 1.
        if (bad == 0 && WideToUtf8(line) != raw) bad = lines.size() + 1;
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

CHostListProcessor::CHostListProcessor(std::wstring path) : m_path(std::move(path)) {}

CHostListProcessor::~CHostListProcessor() { std::remove(WideToUtf8(m_path).c_str()); }

void CHostListProcessor::Read() {
    m_entries.clear();
    size_t bad = 0;
    const std::vector<std::wstring> lines = Lines(ReadFileBytes(m_path), bad);
    // A local list, so that a throw part-way leaves m_entries empty and not half filled.
    std::vector<ImportHostEntry> entries;
    for (size_t number = 1; number <= lines.size(); ++number) {
        if (number == bad) throw MakeNodeException(kMalformedLine, std::to_wstring(number));
        const std::wstring line = get_trim(lines[number - 1]);
        if (line.empty()) continue;
        const std::vector<std::wstring> fields = SplitFields(line);
        if (fields.size() != 3) throw MakeNodeException(kMalformedLine, std::to_wstring(number));
        ImportHostEntry entry;
        entry.groupPath = get_trim(fields[0]);
        entry.displayName = get_trim(fields[1]);
        entry.netName = get_trim(fields[2]);
        entries.push_back(std::move(entry));
    }
    m_entries = std::move(entries);
}

void CHostListProcessor::GetHosts(std::vector<ImportHostEntry>& hosts) const {
    // Works on a copy, so the stored entry stays as read and GetHosts can be called again.
    for (ImportHostEntry entry : m_entries) {
        for (wchar_t& c : entry.groupPath)
            if (c == L'\\') c = L'/';
        // A path "\Site\Lab\" is "/Site/Lab/" by now and ends as "Site/Lab"; one made of slashes
        // alone ends empty.
        const size_t first = entry.groupPath.find_first_not_of(L'/');
        const size_t last = entry.groupPath.find_last_not_of(L'/');
        entry.groupPath =
            first == std::wstring::npos ? std::wstring() : entry.groupPath.substr(first, last - first + 1);
        hosts.push_back(std::move(entry));
    }
}

void ReadHostListFile(const std::wstring& path, std::vector<ImportHostEntry>& hosts) {
    CHostListProcessor reader(path);
    reader.Read();
    reader.GetHosts(hosts);
}
