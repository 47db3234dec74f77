#pragma once
// Failures inside the archive library: thrown as CKvPackFailure and turned
// into an error code at the C entry points, which keep the detail text for
// ArchiveGetErrorMessageW on the calling thread.

#include <cstdint>
#include <stdexcept>
#include <string>

class CKvPackFailure : public std::runtime_error {
public:
    CKvPackFailure(int32_t code, const std::string& detail) : std::runtime_error(detail), m_code(code) {}
    int32_t code() const noexcept { return m_code; }

private:
    int32_t m_code;
};

// Remembers the detail of the last failure of the calling thread.
void KvPackSetLastFailure(int32_t code, const std::string& detail);
// The text of an error code, with the calling thread's detail when its last
// failure had this code.
std::wstring KvPackErrorText(int32_t code);

// UTF-8 of a zero-terminated wide text; throws KVPACK_E_INVALID_ARGUMENT for
// a null text or one that is no valid Unicode.
std::string KvPackWideToUtf8(const wchar_t* text, const char* what);
// Wide text of UTF-8 (invalid sequences become U+FFFD).
std::wstring KvPackUtf8ToWide(const std::string& text);
// Whether text is valid UTF-8.
bool KvPackIsUtf8(const std::string& text);
