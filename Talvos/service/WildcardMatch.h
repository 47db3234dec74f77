#pragma once
// Matching names with patterns of "?" (one character) and "*" (any run,
// also none). In a pattern "\\", "\?" and "\*" stand for the characters
// themselves. Characters compare exactly; callers lower-case both sides.
//
//     std::wstring placeholders;
//     if (HasEscapedWildcards(pattern)) MakeWildcardPlaceholders(pattern + text, placeholders);
//     bool hit = MatchWildcard(pattern, text, placeholders);

#include <string>

// True when the pattern holds any of the three escapes.
bool HasEscapedWildcards(const std::wstring& pattern);
inline bool HasWildcards(const std::wstring& pattern) { return HasEscapedWildcards(pattern); }

// Appends three placeholder characters (for backslash, "?" and "*" in this
// order), each occurring neither in the text nor among the three special
// characters nor among the placeholders drawn before. Pass the pattern
// followed by the text to be matched.
void MakeWildcardPlaceholders(const std::wstring& text, std::wstring& placeholders);
inline void ChooseWildcardPlaceholders(const std::wstring& text, std::wstring& placeholders) {
    MakeWildcardPlaceholders(text, placeholders);
}

// With placeholders: escapes in the pattern and special characters in the
// text become placeholders, then the plain match runs; without placeholders,
// the plain match.
bool MatchWildcard(const std::wstring& pattern, const std::wstring& text, const std::wstring& placeholders);
// The same with placeholders made for this pattern and text when the pattern
// holds escapes.
bool MatchWildcard(const std::wstring& pattern, const std::wstring& text);

// The plain whole-text match.
bool MatchWildcardPattern(const std::wstring& pattern, const std::wstring& text);
inline bool MatchWildcardPlain(const std::wstring& pattern, const std::wstring& text) {
    return MatchWildcardPattern(pattern, text);
}
