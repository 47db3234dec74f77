#pragma once
// The texts of the log-file viewer: decoding a log file's bytes, whether a
// log carries levels, the server log cut into entries and the line filter
// of log files. Levels are the common library's (0 debug .. 5 critical).

#include <string>
#include <string_view>

namespace LogFileText {

// UTF-16 (little endian) past its byte-order mark FF FE, an odd last byte
// dropped; any other text as the system's code page (UTF-8), bytes that are
// no UTF-8 shown as replacement characters.
std::wstring Decode(std::string_view bytes);

// Whether the first line of a log (up to the first line feed) holds one of
// the logger's level words.
bool CarriesLevels(const std::wstring& text);

// The server's log of a node as shown: entries (a line and the following
// lines up to the next line that begins with "["), the stored message of an
// entry from its first double quote on rendered by the catalogue. With
// levels, only the entries of the level and above stay.
std::wstring FormatServerLog(const std::wstring& text, bool withLevels, int level);

// A log file's lines (carriage returns dropped, empty lines dropped): a line
// with a level stays at that level and above, a line without one follows the
// last level seen (lines before any level stay).
std::wstring FilterLines(const std::wstring& text, int level);

// Every doubled carriage return made single.
std::wstring SingleCarriageReturns(std::wstring text);

}  // namespace LogFileText
