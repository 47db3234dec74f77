#pragma once
// Text tools of the server: formatting and splitting.

#include "corlibw/StringUtils.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// printf-style formatting with the Windows rules of corlibw's formatter (in a
// wide format %s is a wide text and %S a narrow one; %lu is 32 bits); the
// text is as long as it needs to be. Throws Exception for a format that the
// formatter refuses.
void FormatString(std::wstring& out, const wchar_t* format, ...);

// A time (seconds since 1970 UTC, a signed 32-bit number) as the local date
// and 24-hour time with seconds, "YYYY-MM-DD HH:MM:SS", in the zone offset
// that was in force at that time.
std::wstring FormatLocalDateTime(int32_t time);

// Splits a text at any of the delimiter characters and appends the pieces to
// out (corlibw TokenizeString): with keepQuoted, a run in ' or " quotes is not
// split and a piece that is one quoted run loses its quotes; with skipEmpty
// no empty piece is added.
inline void SplitQuoted(std::list<std::wstring>& out, const std::wstring& text, const std::wstring& delimiters,
                        bool keepQuoted, bool skipEmpty) {
    TokenizeString(out, text, delimiters, keepQuoted, skipEmpty);
}
inline void SplitQuoted(std::vector<std::wstring>& out, const std::wstring& text, const std::wstring& delimiters,
                        bool keepQuoted, bool skipEmpty) {
    TokenizeString(out, text, delimiters, keepQuoted, skipEmpty);
}
