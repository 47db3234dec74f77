#pragma once
// Small helpers for the programs that read and write XML through Xerces-C:
// the library's one-time set-up, UTF-16 text in both directions (Xerces text
// is char16_t), and text that XML 1.0 can carry.

#include <string>
#include <string_view>

// Sets Xerces up once per process; it stays until exit, since other parts of
// the process may use it at any time.
void EnsureXerces();

// A zero-terminated UTF-16 copy of a wide text that lives as long as the holder.
class XercesText {
public:
    explicit XercesText(std::wstring_view text);
    operator const char16_t*() const { return m_text.c_str(); }

private:
    std::u16string m_text;
};

// The wide text of a zero-terminated UTF-16 text (empty for null).
std::wstring XercesToWide(const char16_t* text);

// Characters that XML 1.0 cannot carry become U+FFFD, so that the text
// written always parses again.
std::wstring XmlSafeText(const std::wstring& text);
