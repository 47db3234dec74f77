#include "corlibw/StringConv.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void AppendUtf8(std::string& out, char32_t c) {
    if (!IsValidScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 0x80..0x9F; 0 marks the five unassigned positions.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::wstring Utf8ToWide(std::string_view s) {
    const size_t n = s.size();
    // The ASCII part at the front (often the whole text) goes over as it is.
    size_t i = 0;
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    std::wstring out(i, L'\0');
    for (size_t k = 0; k < i; ++k) out[k] = static_cast<wchar_t>(s[k]);
    if (i == n) return out;
    out.reserve(n);
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            c = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            c = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            c = b0 & 0x07;
            min = 0x10000;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        if (i + len > n) {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok || c < min || !IsValidScalar(c)) {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view w) {
    // The ASCII part at the front (often the whole text) goes over as it is.
    size_t i = 0;
    while (i < w.size() && static_cast<uint32_t>(w[i]) < 0x80) ++i;
    std::string out(i, '\0');
    for (size_t k = 0; k < i; ++k) out[k] = static_cast<char>(w[k]);
    if (i == w.size()) return out;
    out.reserve(w.size() + (w.size() - i) * 2);
    for (; i < w.size(); ++i) {
        char32_t c = static_cast<char32_t>(w[i]);
        // Tolerate UTF-16 surrogate pairs that reached a wide string.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
            const auto lo = static_cast<char32_t>(w[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string WideToU16(std::wstring_view w) {
    std::u16string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
        char32_t c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF) {
            out += static_cast<char16_t>(kReplacement);
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring U16ToWide(std::u16string_view u) {
    std::wstring out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::string WideToUtf16LE(std::wstring_view w) {
    const std::u16string u = WideToU16(w);
    std::string out;
    out.reserve(u.size() * 2);
    for (char16_t c : u) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::wstring Utf16LEToWide(const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::u16string u;
    u.reserve(bytes / 2);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        u += static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    }
    return U16ToWide(u);
}

std::string WideToCp1252(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
        const auto c = static_cast<char32_t>(wc);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == c) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::wstring Cp1252ToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t m = kCp1252High[b - 0x80];
            out += static_cast<wchar_t>(m ? m : kReplacement);
        } else {
            out += static_cast<wchar_t>(b);
        }
    }
    return out;
}
