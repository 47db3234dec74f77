#pragma once
// Text conversions. Text is std::wstring (UTF-32 on Linux) in memory, UTF-8 on
// the wire and in files; where the system stores the bytes of its UTF-16 texts
// (hashes, UTF-16LE files) they are encoded explicitly as UTF-16LE.
// The "ANSI code page" of this system is UTF-8; CP1252 is available for the
// callers that need one byte per character.

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 <-> wide. Malformed input sequences become U+FFFD; never throws.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Wide <-> UTF-16LE bytes (surrogate pairs for characters above U+FFFF).
std::string WideToUtf16LE(std::wstring_view text);
std::wstring Utf16LEToWide(const void* data, size_t bytes);
inline std::wstring Utf16LEToWide(std::string_view bytes) { return Utf16LEToWide(bytes.data(), bytes.size()); }
// Wide -> UTF-16 code units (host order).
std::u16string WideToU16(std::wstring_view text);
std::wstring U16ToWide(std::u16string_view text);

// Windows-1252: one byte per character; characters outside it become '?'.
std::string WideToCp1252(std::wstring_view text);
std::wstring Cp1252ToWide(std::string_view text);

// The "ANSI" conversions of this system (UTF-8).
inline std::wstring AnsiToWide(std::string_view text) { return Utf8ToWide(text); }
inline std::string WideToAnsi(std::wstring_view text) { return WideToUtf8(text); }

// Holders in the manner of the callers: made from a zero-terminated text, they
// yield the converted zero-terminated text while they live.
class CvtUtf8ToUtf16 {
public:
    explicit CvtUtf8ToUtf16(const char* text) : m_text(Utf8ToWide(text ? text : "")) {}
    explicit CvtUtf8ToUtf16(const std::string& text) : m_text(Utf8ToWide(text)) {}
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
private:
    std::wstring m_text;
};

class CvtUtf16ToUtf8 {
public:
    explicit CvtUtf16ToUtf8(const wchar_t* text) : m_text(WideToUtf8(text ? text : L"")) {}
    explicit CvtUtf16ToUtf8(const std::wstring& text) : m_text(WideToUtf8(text)) {}
    operator const char*() const { return m_text.c_str(); }
    const char* c_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
private:
    std::string m_text;
};

class CvtAnsiToUtf16 {
public:
    explicit CvtAnsiToUtf16(const char* text) : m_text(AnsiToWide(text ? text : "")) {}
    explicit CvtAnsiToUtf16(const std::string& text) : m_text(AnsiToWide(text)) {}
    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
private:
    std::wstring m_text;
};

class CvtUtf16ToAnsi {
public:
    explicit CvtUtf16ToAnsi(const wchar_t* text) : m_text(WideToAnsi(text ? text : L"")) {}
    explicit CvtUtf16ToAnsi(const std::wstring& text) : m_text(WideToAnsi(text)) {}
    operator const char*() const { return m_text.c_str(); }
    const char* c_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
private:
    std::string m_text;
};
