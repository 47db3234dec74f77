#pragma once
// Text helpers: numbers, case, trimming, replacing and splitting.
//
// Wide forms work on std::wstring (the system's texts); narrow forms work on
// UTF-8 std::string. Case mapping is Unicode-aware (ä <-> Ä) and does not
// depend on the process locale.

#include <concepts>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// ---- numbers ---------------------------------------------------------------

// Decimal text of a signed 32-bit number.
std::wstring Num2StrI32(int32_t value);
// Decimal text of a 64-bit number.
std::wstring Num2StrI64(int64_t value);
std::wstring Num2StrU64(uint64_t value);

// Decimal text of a whole number. Every type of at most 32 bits is written as
// a signed 32-bit number, so an unsigned 0xFFFFFFFF is stored as "-1" and
// Str2Num reads back the same 32 bits. 64-bit types keep their full value.
template <std::integral T>
requires(!std::same_as<T, bool>) std::wstring Num2Str(T value) {
    if constexpr (sizeof(T) <= 4)
        return Num2StrI32(static_cast<int32_t>(value));
    else if constexpr (std::is_signed_v<T>)
        return Num2StrI64(static_cast<int64_t>(value));
    else
        return Num2StrU64(static_cast<uint64_t>(value));
}

// Narrow (ASCII) decimal text, same rules as Num2Str.
template <std::integral T>
requires(!std::same_as<T, bool>) std::string Num2StrA(T value) {
    std::wstring w = Num2Str(value);
    return std::string(w.begin(), w.end());
}

// Reads a decimal whole number the way the C runtime's text-to-integer
// conversion does: leading white space is skipped, then an optional '+' or
// '-', then digits; reading stops at the first other character, which is
// ignored ("12abc" reads 12). A text without digits reads 0.
// The 32-bit form keeps the low 32 bits of the value, so "4294967295" and
// "-1" give the same 32 bits; a value beyond the 64-bit range saturates
// before that.
int32_t Str2Num(std::wstring_view text);
int32_t Str2Num(std::string_view text);
inline int32_t Str2Num(const wchar_t* text) { return Str2Num(std::wstring_view(text ? text : L"")); }
inline int32_t Str2Num(const char* text) { return Str2Num(std::string_view(text ? text : "")); }
inline int32_t Str2Num(const std::wstring& text) { return Str2Num(std::wstring_view(text)); }
inline int32_t Str2Num(const std::string& text) { return Str2Num(std::string_view(text)); }
// The same reading into 64 bits (saturating at the 64-bit limits).
int64_t Str2Num64(std::wstring_view text);
int64_t Str2Num64(std::string_view text);

// ---- case ------------------------------------------------------------------

wchar_t ToLowerChar(wchar_t c);
wchar_t ToUpperChar(wchar_t c);

// In place; they return the text for chaining.
std::wstring& lower(std::wstring& text);
std::wstring& upper(std::wstring& text);
std::string& lower(std::string& text);  // UTF-8
std::string& upper(std::string& text);  // UTF-8

// Copies.
std::wstring getLower(std::wstring_view text);
std::wstring getUpper(std::wstring_view text);
std::string getLower(std::string_view text);  // UTF-8
std::string getUpper(std::string_view text);  // UTF-8
inline std::wstring getLower(const wchar_t* text) { return getLower(std::wstring_view(text ? text : L"")); }
inline std::wstring getUpper(const wchar_t* text) { return getUpper(std::wstring_view(text ? text : L"")); }
inline std::wstring getLower(const std::wstring& text) { return getLower(std::wstring_view(text)); }
inline std::wstring getUpper(const std::wstring& text) { return getUpper(std::wstring_view(text)); }
inline std::string getLower(const char* text) { return getLower(std::string_view(text ? text : "")); }
inline std::string getUpper(const char* text) { return getUpper(std::string_view(text ? text : "")); }
inline std::string getLower(const std::string& text) { return getLower(std::string_view(text)); }
inline std::string getUpper(const std::string& text) { return getUpper(std::string_view(text)); }

// Case-insensitive comparison (characters compared in lower case):
// < 0, 0 or > 0 as a is before, equal to or after b.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
int CompareNoCase(std::string_view a, std::string_view b);  // UTF-8
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);  // UTF-8

// Ordering for maps and sets keyed case-insensitively.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareNoCase(a, b) < 0; }
};

// ---- trimming --------------------------------------------------------------

// Modes of trim: which ends lose their white space (blank, tab, CR, LF,
// vertical tab, form feed).
enum TrimMode : int {
    TRIM_LEFT = 1,
    TRIM_RIGHT = 2,
    TRIM_BOTH = 3,
};

// In place; returns the text.
std::wstring& trim(std::wstring& text, int mode = TRIM_BOTH);
std::string& trim(std::string& text, int mode = TRIM_BOTH);
// Copies.
std::wstring get_trim(std::wstring_view text, int mode = TRIM_BOTH);
std::string get_trim(std::string_view text, int mode = TRIM_BOTH);
inline std::wstring get_trim(const wchar_t* text, int mode = TRIM_BOTH) {
    return get_trim(std::wstring_view(text ? text : L""), mode);
}
inline std::wstring get_trim(const std::wstring& text, int mode = TRIM_BOTH) {
    return get_trim(std::wstring_view(text), mode);
}
inline std::string get_trim(const char* text, int mode = TRIM_BOTH) {
    return get_trim(std::string_view(text ? text : ""), mode);
}
inline std::string get_trim(const std::string& text, int mode = TRIM_BOTH) {
    return get_trim(std::string_view(text), mode);
}

// Removes every leading and trailing character that is one of `chars`
// (by default the double quote), in place: "\"a b\"" -> "a b".
std::wstring& erase_trails(std::wstring& text, std::wstring_view chars = L"\"");
std::string& erase_trails(std::string& text, std::string_view chars = "\"");

// ---- replacing -------------------------------------------------------------

// Replaces every occurrence of `from` by `to`, scanning from the start; the
// inserted text is not scanned again. An empty `from` changes nothing.
// Returns the number of replacements.
size_t string_replace(std::wstring& text, std::wstring_view from, std::wstring_view to);
size_t string_replace(std::string& text, std::string_view from, std::string_view to);

// ---- splitting -------------------------------------------------------------

// Splits `text` at any of the `separators`.
// skipEmpty: empty parts (two separators in a row, a separator at either
//   end) are not added.
// keepQuoted: a quote character (one of `quoteChars`) inside a part opens a
//   run up to the same quote character, and separators in the run do not
//   split. A part that is exactly one quoted run ("a b") loses its two quote
//   characters; quotes elsewhere in a part stay as they are (x="a b").
//   A quote without its closing partner runs to the end of the text.
// Parts are appended to `out`.
void Tokenize(std::wstring_view text, std::vector<std::wstring>& out, std::wstring_view separators,
              bool skipEmpty = true, bool keepQuoted = false, std::wstring_view quoteChars = L"\"'");
void Tokenize(std::wstring_view text, std::list<std::wstring>& out, std::wstring_view separators, bool skipEmpty = true,
              bool keepQuoted = false, std::wstring_view quoteChars = L"\"'");
void Tokenize(std::string_view text, std::vector<std::string>& out, std::string_view separators, bool skipEmpty = true,
              bool keepQuoted = false, std::string_view quoteChars = "\"'");

// Splits `text` at any of the `delimiters`, appending the tokens to `out`.
// keepQuoted: from a quote character (apostrophe or double quote) in a token
//   to the next quote character, delimiters do not split; a token that
//   begins and ends with a quote character loses the two of them.
// skipEmpty: leading delimiters of each token are skipped, so no empty token
//   is added. Without it, two delimiters in a row give an empty token, and a
//   text that ends with a delimiter gives a last, empty token.
void TokenizeString(std::list<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters, bool keepQuoted,
                    bool skipEmpty);
void TokenizeString(std::vector<std::wstring>& out, std::wstring_view text, std::wstring_view delimiters,
                    bool keepQuoted, bool skipEmpty);
