#include "service/WildcardMatch.h"

#include "corlibw/StringUtils.h"

#include <cstdlib>

namespace {

// The escapes in the order they are replaced: the doubled backslash first,
// so "\\?" is an escaped backslash followed by a wildcard.
struct Escape {
    const wchar_t* sequence;
    wchar_t special;
};
constexpr Escape kEscapes[3] = {{L"\\\\", L'\\'}, {L"\\?", L'?'}, {L"\\*", L'*'}};

}  // namespace

bool HasEscapedWildcards(const std::wstring& pattern) {
    for (const Escape& escape : kEscapes)
        if (pattern.find(escape.sequence) != std::wstring::npos) return true;
    return false;
}

void MakeWildcardPlaceholders(const std::wstring& text, std::wstring& placeholders) {
    const std::wstring extended = text + L"\\?*";
    const size_t start = placeholders.size();
    for (int i = 0; i < 3; ++i) {
        wchar_t candidate;
        do {
            // Code units 1 to 32768, the range of the system's placeholders.
            candidate = static_cast<wchar_t>(std::rand() % 32768 + 1);
        } while (extended.find(candidate) != std::wstring::npos ||
                 placeholders.find(candidate, start) != std::wstring::npos);
        placeholders.push_back(candidate);
    }
}

bool MatchWildcard(const std::wstring& pattern, const std::wstring& text, const std::wstring& placeholders) {
    if (placeholders.empty()) return MatchWildcardPattern(pattern, text);
    std::wstring patternCopy = pattern;
    std::wstring textCopy = text;
    for (size_t i = 0; i < 3 && i < placeholders.size(); ++i) {
        const std::wstring placeholder(1, placeholders[i]);
        string_replace(textCopy, std::wstring(1, kEscapes[i].special), placeholder);
        string_replace(patternCopy, kEscapes[i].sequence, placeholder);
    }
    return MatchWildcardPattern(patternCopy, textCopy);
}

bool MatchWildcard(const std::wstring& pattern, const std::wstring& text) {
    std::wstring placeholders;
    if (HasEscapedWildcards(pattern)) MakeWildcardPlaceholders(pattern + text, placeholders);
    return MatchWildcard(pattern, text, placeholders);
}

bool MatchWildcardPattern(const std::wstring& pattern, const std::wstring& text) {
    size_t p = 0, t = 0;
    const size_t pn = pattern.size(), tn = text.size();
    while (t < tn && (p >= pn || pattern[p] != L'*')) {
        if (p >= pn || (pattern[p] != L'?' && pattern[p] != text[t])) return false;
        ++p;
        ++t;
    }
    size_t restart = std::wstring::npos, retry = 0;
    while (t < tn) {
        if (p < pn && pattern[p] == L'*') {
            if (++p >= pn) return true;
            restart = p;
            retry = t + 1;
        } else if (p < pn && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else {
            if (restart == std::wstring::npos) return false;
            p = restart;
            t = retry++;
        }
    }
    while (p < pn && pattern[p] == L'*') ++p;
    return p >= pn;
}
