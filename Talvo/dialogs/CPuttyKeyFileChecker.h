#pragma once
// Reads whether a PuTTY private key file is protected by a pass phrase: its
// second line, trimmed, is "Encryption: none" (in any case) when it is not.
// A file that cannot be read, has fewer than two lines, holds binary data
// in them, has a line longer than a key file's or is larger than any key
// file fails the check.

#include <string>

class CPuttyKeyFileChecker {
public:
    static constexpr size_t kMaxFileSize = 1024 * 1024;
    static constexpr size_t kMaxLineLength = 4096;

    explicit CPuttyKeyFileChecker(std::wstring path) : m_path(std::move(path)) {}
    virtual ~CPuttyKeyFileChecker() = default;

    // True when the file could be read as a key file; hasPassPhrase then
    // tells whether it is encrypted.
    bool Check(bool& hasPassPhrase) const;

private:
    std::wstring m_path;
};
