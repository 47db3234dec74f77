#include "corlibw/StringUtils.h"

#include "corlibw/StringConv.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <locale.h>
#include <wctype.h>

namespace {

// ---- numbers ---------------------------------------------------------------

template <typename Char>
bool IsBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
int64_t ParseInt64(std::basic_string_view<Char> s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Accumulate the magnitude as unsigned, saturating at the 64-bit limits.
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    uint64_t value = 0;
    bool saturated = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (saturated) continue;
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        if (value > (limit - digit) / 10) {
            value = limit;
            saturated = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (negative) return value == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

// ---- case ------------------------------------------------------------------

// The Unicode case tables of glibc's built-in C.UTF-8 locale, independent of
// the locale the process runs in.
locale_t CaseLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Used only when the C.UTF-8 locale is not available: ASCII, Latin-1,
// Latin Extended-A, basic Greek and Cyrillic.
wchar_t FallbackLower(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

wchar_t FallbackUpper(wchar_t c) {
    if (c >= L'a' && c <= L'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs) return (c % 2 == 0) ? c - 1 : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <typename Char>
int CompareLowered(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Code units as unsigned: a byte above 0x7f is no negative character.
        using Unit = std::make_unsigned_t<Char>;
        const auto ca = static_cast<uint32_t>(ToLowerChar(static_cast<wchar_t>(static_cast<Unit>(a[i]))));
        const auto cb = static_cast<uint32_t>(ToLowerChar(static_cast<wchar_t>(static_cast<Unit>(b[i]))));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// ---- trimming --------------------------------------------------------------

template <typename Char>
std::basic_string_view<Char> TrimView(std::basic_string_view<Char> s, int mode) {
    if (mode & TRIM_LEFT) {
        size_t i = 0;
        while (i < s.size() && IsBlank(s[i])) ++i;
        s.remove_prefix(i);
    }
    if (mode & TRIM_RIGHT) {
        size_t n = s.size();
        while (n > 0 && IsBlank(s[n - 1])) --n;
        s = s.substr(0, n);
    }
    return s;
}

template <typename Char>
void EraseTrails(std::basic_string<Char>& text, std::basic_string_view<Char> chars) {
    const size_t last = text.find_last_not_of(chars.data(), std::basic_string<Char>::npos, chars.size());
    if (last == std::basic_string<Char>::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    const size_t first = text.find_first_not_of(chars.data(), 0, chars.size());
    text.erase(0, first);
}

template <typename Char>
size_t Replace(std::basic_string<Char>& text, std::basic_string_view<Char> from, std::basic_string_view<Char> to) {
    if (from.empty()) return 0;
    size_t count = 0;
    size_t pos = 0;
    while ((pos = text.find(from.data(), pos, from.size())) != std::basic_string<Char>::npos) {
        text.replace(pos, from.size(), to.data(), to.size());
        pos += to.size();
        ++count;
    }
    return count;
}

// ---- splitting -------------------------------------------------------------

template <typename Char, typename Out>
void TokenizeImpl(std::basic_string_view<Char> text, Out& out, std::basic_string_view<Char> separators, bool skipEmpty,
                  bool keepQuoted, std::basic_string_view<Char> quoteChars) {
    using View = std::basic_string_view<Char>;
    auto isSep = [&](Char c) { return separators.find(c) != View::npos; };
    auto isQuote = [&](Char c) { return keepQuoted && quoteChars.find(c) != View::npos; };

    size_t pos = 0;
    const size_t n = text.size();
    while (true) {
        const size_t start = pos;
        // The closing quote of a run that opened at the token's first
        // character, to tell whether the token is exactly one quoted run.
        size_t firstRunEnd = View::npos;
        while (pos < n && !isSep(text[pos])) {
            if (isQuote(text[pos])) {
                const Char q = text[pos];
                const size_t close = text.find(q, pos + 1);
                if (close == View::npos) {
                    pos = n;
                    break;
                }
                if (pos == start) firstRunEnd = close;
                pos = close + 1;
            } else {
                ++pos;
            }
        }
        View token = text.substr(start, pos - start);
        if (firstRunEnd != View::npos && firstRunEnd + 1 == pos) token = token.substr(1, token.size() - 2);
        if (!(skipEmpty && pos == start)) out.emplace_back(token);
        if (pos >= n) break;
        ++pos;  // the separator
    }
}

template <typename Out>
void TokenizeStringImpl(Out& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                        bool skipEmpty) {
    constexpr std::wstring_view kQuotes = L"'\"";
    constexpr size_t npos = std::wstring_view::npos;
    auto isQuote = [&](wchar_t c) { return kQuotes.find(c) != npos; };
    const size_t length = text.size();
    size_t position = 0;
    while (true) {
        if (skipEmpty) {
            position = text.find_first_not_of(delimiters, position);
            if (position == npos) return;
        }
        size_t step = 1;
        size_t end = text.find_first_of(delimiters, position);
        size_t q = npos;
        if (keepQuoted) {
            q = text.find_first_of(kQuotes, position);
            if (q != npos && (end == npos || q < end)) {
                const size_t close = text.find_first_of(kQuotes, q + 1);
                end = close == npos ? npos : text.find_first_of(delimiters, close + 1);
            }
        }
        size_t stop = end == npos ? length : end;
        size_t from = position;
        // A token that is enclosed in quote characters loses them, the last
        // token of the text as well.
        if (keepQuoted && q == position && stop >= position + 2 && isQuote(text[stop - 1])) {
            from = position + 1;
            --stop;
            step = 2;
        }
        out.emplace_back(text.substr(from, stop - from));
        if (end == npos) return;
        position = stop + step;
        if (position > length) return;
    }
}

}  // namespace

// ---- numbers ---------------------------------------------------------------

std::wstring Num2StrI32(int32_t value) { return std::to_wstring(value); }
std::wstring Num2StrI64(int64_t value) { return std::to_wstring(value); }
std::wstring Num2StrU64(uint64_t value) { return std::to_wstring(value); }

int32_t Str2Num(std::wstring_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ParseInt64(text))));
}
int32_t Str2Num(std::string_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ParseInt64(text))));
}
int64_t Str2Num64(std::wstring_view text) { return ParseInt64(text); }
int64_t Str2Num64(std::string_view text) { return ParseInt64(text); }

// ---- case ------------------------------------------------------------------

wchar_t ToLowerChar(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return c + 32;
    if (static_cast<uint32_t>(c) < 0x80) return c;
    if (locale_t l = CaseLocale()) return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), l));
    return FallbackLower(c);
}

wchar_t ToUpperChar(wchar_t c) {
    if (c >= L'a' && c <= L'z') return c - 32;
    if (static_cast<uint32_t>(c) < 0x80) return c;
    if (locale_t l = CaseLocale()) return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), l));
    return FallbackUpper(c);
}

std::wstring& lower(std::wstring& text) {
    for (auto& c : text) c = ToLowerChar(c);
    return text;
}

std::wstring& upper(std::wstring& text) {
    for (auto& c : text) c = ToUpperChar(c);
    return text;
}

// Narrow texts are UTF-8: pure ASCII is mapped byte by byte (every byte kept),
// other texts through their characters (a malformed sequence becomes U+FFFD).
std::string& lower(std::string& text) {
    if (IsAscii(text)) {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    }
    std::wstring w = Utf8ToWide(text);
    text = WideToUtf8(lower(w));
    return text;
}

std::string& upper(std::string& text) {
    if (IsAscii(text)) {
        for (auto& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return text;
    }
    std::wstring w = Utf8ToWide(text);
    text = WideToUtf8(upper(w));
    return text;
}

std::wstring getLower(std::wstring_view text) {
    std::wstring s(text);
    return lower(s);
}

std::wstring getUpper(std::wstring_view text) {
    std::wstring s(text);
    return upper(s);
}

std::string getLower(std::string_view text) {
    std::string s(text);
    return lower(s);
}

std::string getUpper(std::string_view text) {
    std::string s(text);
    return upper(s);
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) { return CompareLowered(a, b); }

int CompareNoCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) return CompareLowered(a, b);
    const std::wstring wa = Utf8ToWide(a);
    const std::wstring wb = Utf8ToWide(b);
    return CompareLowered(std::wstring_view(wa), std::wstring_view(wb));
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// ---- trimming --------------------------------------------------------------

std::wstring& trim(std::wstring& text, int mode) {
    text = std::wstring(TrimView(std::wstring_view(text), mode));
    return text;
}

std::string& trim(std::string& text, int mode) {
    text = std::string(TrimView(std::string_view(text), mode));
    return text;
}

std::wstring get_trim(std::wstring_view text, int mode) { return std::wstring(TrimView(text, mode)); }
std::string get_trim(std::string_view text, int mode) { return std::string(TrimView(text, mode)); }

std::wstring& erase_trails(std::wstring& text, std::wstring_view chars) {
    EraseTrails(text, chars);
    return text;
}

std::string& erase_trails(std::string& text, std::string_view chars) {
    EraseTrails(text, chars);
    return text;
}

// ---- replacing -------------------------------------------------------------

size_t string_replace(std::wstring& text, std::wstring_view from, std::wstring_view to) {
    return Replace(text, from, to);
}

size_t string_replace(std::string& text, std::string_view from, std::string_view to) { return Replace(text, from, to); }

// ---- splitting -------------------------------------------------------------

void Tokenize(std::wstring_view text, std::vector<std::wstring>& out, std::wstring_view separators, bool skipEmpty,
              bool keepQuoted, std::wstring_view quoteChars) {
    TokenizeImpl(text, out, separators, skipEmpty, keepQuoted, quoteChars);
}

void Tokenize(std::wstring_view text, std::list<std::wstring>& out, std::wstring_view separators, bool skipEmpty,
              bool keepQuoted, std::wstring_view quoteChars) {
    TokenizeImpl(text, out, separators, skipEmpty, keepQuoted, quoteChars);
}

void Tokenize(std::string_view text, std::vector<std::string>& out, std::string_view separators, bool skipEmpty,
              bool keepQuoted, std::string_view quoteChars) {
    TokenizeImpl(text, out, separators, skipEmpty, keepQuoted, quoteChars);
}

void TokenizeString(std::list<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                    bool skipEmpty) {
    TokenizeStringImpl(out, text, delimiters, keepQuoted, skipEmpty);
}

void TokenizeString(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters,
                    bool keepQuoted, bool skipEmpty) {
    TokenizeStringImpl(out, text, delimiters, keepQuoted, skipEmpty);
}
