/*
 * Keeps the detail of the last failure separately for each thread, builds error texts from it, and
 * converts text between wide strings and UTF-8. KvPackSetLastFailure stores a code with its
 * detail, and a later KvPackErrorText call on the same thread adds that detail when the code
 * matches. The UTF-8 check and the conversion to wide text rest on one strict decoder, so they
 * agree on which sequences are valid.
 */
#include "KvPack/KvPackError.h"

#include "corlibw/StringConv.h"

#include "KvPack/KvPack.h"

#include <string>

namespace {

struct LastFailure {
    int32_t code = KVPACK_OK;
    std::string detail;
};

thread_local LastFailure t_last;

const wchar_t* BaseText(int32_t code) {
    switch (code) {
    case KVPACK_OK: return L"The operation completed successfully";
    case KVPACK_E_NOT_DONE: return L"The archive operation gave no result";
    case KVPACK_E_INVALID_ARGUMENT: return L"Invalid argument for the archive library";
    case KVPACK_E_OPEN: return L"The archive file cannot be opened";
    case KVPACK_E_FORMAT: return L"The file is not an archive of a known format";
    case KVPACK_E_DAMAGED: return L"The archive is damaged";
    case KVPACK_E_ENTRY: return L"The entry does not belong to this archive";
    case KVPACK_E_UNSAFE_NAME: return L"The entry's target name leaves the destination directory";
    case KVPACK_E_WRITE: return L"The extracted file cannot be written";
    case KVPACK_E_NO_MEMORY: return L"Out of memory in the archive library";
    case KVPACK_E_UNSUPPORTED: return L"The archive entry cannot be read by this library";
    case KVPACK_E_DESTINATION: return L"The destination directory does not exist";
    default: return nullptr;
    }
}

}  // namespace

void KvPackSetLastFailure(int32_t code, const std::string& detail) {
    try {
        t_last.code = code;
        t_last.detail = detail;
    } catch (...) {
        // Copying the detail can run out of memory. The code is already stored by then, so an
        // empty detail leaves the plain base text.
        t_last.detail.clear();
    }
}

std::wstring KvPackErrorText(int32_t code) {
    const wchar_t* base = BaseText(code);
    std::wstring text = base ? base : L"Unknown archive library error " + std::to_wstring(code);
    if (code != KVPACK_OK && t_last.code == code && !t_last.detail.empty()) {
        text += L": " + KvPackUtf8ToWide(t_last.detail);
    }
    return text;
}

std::string KvPackWideToUtf8(const wchar_t* text, const char* what) {
    if (!text) throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, std::string("no ") + what);
    for (const wchar_t* p = text; *p; ++p) {
        // A negative wchar_t becomes a huge unsigned value here and fails the range test too.
        const uint32_t c = static_cast<uint32_t>(*p);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            throw CKvPackFailure(KVPACK_E_INVALID_ARGUMENT, std::string("invalid character in ") + what);
        }
    }
    return WideToUtf8(text);
}

namespace {

// Decodes one UTF-8 sequence at pos; false for an invalid one.
bool DecodeUtf8(const std::string& s, size_t& pos, uint32_t& cp) {
    const unsigned char c = s[pos];
    int extra;
    uint32_t min;
    if (c < 0x80) {
        cp = c;
        ++pos;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    // pos + extra is the index of the sequence's last byte, so a sequence cut off by the end of
    // the text fails before its missing bytes are read.
    if (pos + extra >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char cc = s[pos + i];
        if ((cc & 0xC0) != 0x80) return false;
        cp = cp << 6 | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the end of Unicode: C0 AF decodes to
    // 0x2F, below the 0x80 that two bytes must reach. pos moves only after this test, so a failed
    // call leaves it in place.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += extra + 1;
    return true;
}

}  // namespace

bool KvPackIsUtf8(const std::string& text) {
    size_t pos = 0;
    uint32_t cp;
    while (pos < text.size()) {
        if (!DecodeUtf8(text, pos, cp)) return false;
    }
    return true;
}

std::wstring KvPackUtf8ToWide(const std::string& text) {
    std::wstring out;
    size_t pos = 0;
    uint32_t cp;
    while (pos < text.size()) {
        if (DecodeUtf8(text, pos, cp)) {
            out += static_cast<wchar_t>(cp);
        } else {
            out += L'\uFFFD';
            // Skips one byte only, so decoding resumes at the next one: C3 28 gives U+FFFD and
            // then "(".
            ++pos;
        }
    }
    return out;
}
