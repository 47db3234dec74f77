/*
 * Wraps a PCRE2 pattern that is compiled once in the constructor and then matched any number of
 * times. A failed compile leaves the code pointer null and fills the error text and offset
 * instead.
 */
#include "KvRegExp.h"

#include "corlibw/StringConv.h"

// Must stand before the PCRE2 header: it maps the generic names to the 8-bit library, whose code
// type the class holds.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// The number of characters in the first "bytes" bytes of UTF-8 text.
size_t CharactersBefore(const std::string& utf8, size_t bytes) {
    // Continuation bytes have the form 10xxxxxx and are skipped. For "§(" the bytes are C2 A7 28,
    // so byte offset 3 gives 2 characters.
    size_t characters = 0;
    for (size_t i = 0; i < bytes && i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++characters;
    return characters;
}

}  // namespace

KvRegExp::KvRegExp(const std::wstring& pattern) {
    const std::string utf8 = WideToUtf8(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), PCRE2_UTF, &error, &offset, nullptr);
    if (m_code) return;
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(error, buffer, sizeof buffer) < 0) buffer[0] = 0;
    m_errorText = Utf8ToWide(reinterpret_cast<const char*>(buffer));
    m_errorOffset = CharactersBefore(utf8, offset);
}

// pcre2_code_free accepts null, so a pattern that did not compile needs no test.
KvRegExp::~KvRegExp() { pcre2_code_free(m_code); }

bool KvRegExp::Matches(const std::wstring& text) const {
    if (!m_code) return false;
    const std::string utf8 = WideToUtf8(text);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(m_code, nullptr);
    if (!match) return false;
    const int result =
        pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0, 0, match, nullptr);
    pcre2_match_data_free(match);
    // No match and matching errors are both negative, so an error counts as no match.
    return result >= 0;
}
