#pragma once
// Regular expressions of the console's input checks: PCRE2 in UTF mode over
// the UTF-8 form of pattern and text, so that "§" or "€" count as one
// character each. A match anywhere in the text counts; patterns anchor
// themselves where they need to.

#include <cstddef>
#include <memory>
#include <string>

struct pcre2_real_code_8;

class KvRegExp {
public:
    // Compiles the pattern; IsCompiled tells whether that worked, and
    // ErrorText and ErrorOffset say why not.
    explicit KvRegExp(const std::wstring& pattern);
    ~KvRegExp();
    KvRegExp(const KvRegExp&) = delete;
    KvRegExp& operator=(const KvRegExp&) = delete;

    bool IsCompiled() const { return m_code != nullptr; }
    const std::wstring& ErrorText() const { return m_errorText; }
    // The offset in characters of the pattern at which compiling stopped.
    size_t ErrorOffset() const { return m_errorOffset; }
    // Whether the text holds a match; false when the pattern did not compile.
    bool Matches(const std::wstring& text) const;

private:
    pcre2_real_code_8* m_code = nullptr;
    std::wstring m_errorText;
    size_t m_errorOffset = 0;
};
