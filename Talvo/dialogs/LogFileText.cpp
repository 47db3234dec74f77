/*
 * Turns the raw bytes of a log into text and cuts it down to what the viewer shows. Decode comes
 * first; the other functions work on the wide text it yields. The server log is filtered by whole
 * entries, which may span several lines, while other logs are filtered line by line with the last
 * level seen carried forward. Both filters leave the level test to the common logger.
 */
#include "LogFileText.h"

#include "ConsoleMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <cwctype>

namespace LogFileText {

namespace {

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::wstring RightTrimmed(std::wstring text) {
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
    return text;
}

}  // namespace

std::wstring Decode(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string_view units = bytes.substr(2);
        units = units.substr(0, units.size() - units.size() % 2);
        return Utf16LEToWide(units);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return Utf8ToWide(bytes);
}

bool CarriesLevels(const std::wstring& text) {
    // Without a line feed, find gives npos and substr takes the whole text as the first line.
    const std::wstring first = Lower(text.substr(0, text.find(L'\n')));
    for (int level = KvLogDebug; level <= KvLogCritical; ++level)
        if (first.find(CKvLoggerConfiguration::levelName(level)) != std::wstring::npos) return true;
    return false;
}

std::wstring FormatServerLog(const std::wstring& text, bool withLevels, int level) {
    std::wstring shown;
    const CKvLoggerConfiguration filter(level);
    auto emit = [&](const std::wstring& entry) {
        if (entry.empty()) return;
        if (withLevels && !CKvLogger::filterLog(entry, filter)) return;
        // The part before the quote loses its trailing blanks and gets exactly one back; the rest,
        // quote included, goes to the catalogue for translation.
        const size_t quote = entry.find(L'"');
        if (quote == std::wstring::npos) {
            shown += entry + L'\n';
            return;
        }
        shown += RightTrimmed(entry.substr(0, quote)) + L' ' + TranslateText(entry.substr(quote)) + L'\n';
    };
    std::wstring entry;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        // A line starting with "[" closes the entry collected so far. "[a", "b", "[c" gives the
        // entries "[a\nb" and "[c"; lines ahead of the first "[" form an entry of their own.
        if (!entry.empty() && line.rfind(L'[', 0) == 0) {
            emit(entry);
            entry.clear();
        }
        if (!entry.empty()) entry += L'\n';
        entry += line;
        start = end + 1;
    }
    // The last entry has no following "[" line to close it, so it is emitted here.
    emit(entry);
    return shown;
}

std::wstring FilterLines(const std::wstring& text, int level) {
    std::wstring shown;
    // Starting at the highest level lets lines ahead of the first level pass at every filter
    // level.
    int remembered = KvLogCritical;
    const CKvLoggerConfiguration filter(level);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        line.erase(std::remove(line.begin(), line.end(), L'\r'), line.end());
        if (line.empty()) continue;
        int found = -1;
        const bool passes = CKvLogger::filterLogEx(line, filter, found);
        if (found >= 0) {
            // Remembered even when the line itself is hidden, so its continuation lines share its
            // fate: at level 3, a line of level 2 is dropped and so are the lines without a level
            // after it.
            remembered = found;
            if (passes) shown += line + L'\n';
        } else if (remembered >= level) {
            shown += line + L'\n';
        }
    }
    return shown;
}

std::wstring SingleCarriageReturns(std::wstring text) {
    // The search resumes at the same position after erasing, so longer runs shrink too: three
    // returns become two, then one.
    for (size_t at = text.find(L"\r\r"); at != std::wstring::npos; at = text.find(L"\r\r", at)) text.erase(at, 1);
    return text;
}

}  // namespace LogFileText
