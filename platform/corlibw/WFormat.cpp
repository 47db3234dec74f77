/*
 * A printf-style formatter that serves wide and narrow output from one template, FormatImpl. It
 * walks the format, gathers each conversion into a Conversion, takes the matching argument from
 * the va_list and appends the result. Numbers go through the C library's snprintf with a rebuilt
 * spec, while characters, strings and pointers are padded here. Format errors leave as an
 * Exception with FORMAT_ERROR_CODE, so the public functions each pair their va_list with va_end on
 * the throwing path too.
 */
#include "corlibw/WFormat.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <type_traits>

namespace {

// What a size means depends on the conversion: for integers it picks the argument's type, for
// characters and strings it picks narrow (Short, Char) or wide (Long, Wide).
enum class Size { Default, Char, Short, Long, LongLong, LongDouble, Wide };

template <typename Char>
struct Conversion {
    std::string flags;  // as given, for the numeric conversions
    // left and zero repeat what flags holds, because AppendPadded pads text itself and never looks
    // at flags.
    bool left = false;
    bool zero = false;
    // 0 means no minimum width.
    int width = 0;
    int precision = -1;  // -1: none
    Size size = Size::Default;
    Char type = 0;
};

// Numbers are formatted in the "C" locale, so the decimal point is always ".".
class CLocaleScope {
public:
    // uselocale changes the calling thread only, so other threads keep their locale. The "C"
    // locale object is made once and kept for later calls; if it cannot be made, m_previous stays
    // null and the destructor has nothing to restore.
    CLocaleScope() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c) m_previous = uselocale(c);
    }
    ~CLocaleScope() {
        if (m_previous) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

template <typename Char>
std::wstring FormatText(const Char* format) {
    if constexpr (std::is_same_v<Char, wchar_t>)
        return format;
    else
        return Utf8ToWide(format);
}

// Never returns, which is why its callers in the switch need no break after it. The text built so
// far is lost with the exception.
template <typename Char>
[[noreturn]] void Fail(const Char* format, const wchar_t* what) {
    throw Exception(std::wstring(L"Invalid format \"") + FormatText(format) + L"\": " + what, FORMAT_ERROR_CODE);
}

// snprintf of one numeric conversion whose spec we build ourselves.
template <typename... Args>
std::string Snprintf(const std::string& spec, Args... args) {
    char small[128];
    // snprintf returns the full length even when the text was cut. A result of 128 or more
    // characters is therefore printed a second time into a buffer of n + 1, the extra one for the
    // terminator, which the resize then removes.
    const int n = std::snprintf(small, sizeof small, spec.c_str(), args...);
    if (n < 0) throw Exception(L"Number formatting failed", FORMAT_ERROR_CODE);
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), args...);
    big.resize(static_cast<size_t>(n));
    return big;
}

// The size comes from the caller, not from c.size, since the value has been widened by then. Flags
// "+0", width 8 and precision 2 with type 'f' and an empty size give "%+08.2f".
template <typename Char>
std::string NumberSpec(const Conversion<Char>& c, const char* size, char type) {
    std::string spec = "%" + c.flags;
    if (c.width > 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    spec += size;
    spec += type;
    return spec;
}

template <typename Char>
void AppendAscii(std::basic_string<Char>& out, const std::string& ascii) {
    out.append(ascii.begin(), ascii.end());
}

// Width is a minimum, counted in units of the output, so in narrow output a UTF-8 character of two
// bytes counts as two. Longer text is never cut. Zeros are used only on the left: "ab" in width 5
// gives "000ab" with the zero flag, but "ab" and three spaces when left is set too.
template <typename Char>
void AppendPadded(std::basic_string<Char>& out, const std::basic_string<Char>& text, const Conversion<Char>& c) {
    const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
    const size_t pad = text.size() < width ? width - text.size() : 0;
    if (c.left) {
        out += text;
        out.append(pad, static_cast<Char>(' '));
    } else {
        out.append(pad, static_cast<Char>(c.zero ? '0' : ' '));
        out += text;
    }
}

// Text of a narrow argument for the output kind.
template <typename Char>
std::basic_string<Char> FromNarrow(const char* p, size_t n) {
    if constexpr (std::is_same_v<Char, wchar_t>)
        return Utf8ToWide(std::string_view(p, n));
    else
        return std::string(p, n);
}

template <typename Char>
std::basic_string<Char> FromWide(const wchar_t* p, size_t n) {
    if constexpr (std::is_same_v<Char, wchar_t>)
        return std::wstring(p, n);
    else
        return WideToUtf8(std::wstring_view(p, n));
}

// Parses a run of digits into a width or precision.
template <typename Char>
int ParseCount(const Char* format, const Char*& p) {
    // No digits at all gives 0, so "%.f" has precision 0. The limit is tested after each digit,
    // which keeps value far from overflowing however long the run is.
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX / 2) Fail(format, L"width or precision too large");
        ++p;
    }
    return static_cast<int>(value);
}

template <typename Char>
std::basic_string<Char> FormatImpl(const Char* format, va_list args) {
    constexpr bool kWideOutput = std::is_same_v<Char, wchar_t>;
    using String = std::basic_string<Char>;
    if (!format) throw Exception(L"Invalid format: null format text", FORMAT_ERROR_CODE);

    CLocaleScope numbersInCLocale;
    String out;
    const Char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        // Only a directly doubled sign is a literal percent; "%5%" reaches the switch as type '%'
        // and fails as unknown.
        if (*p == '%') {
            out += *p++;
            continue;
        }

        Conversion<Char> c;
        // Flags may come in any order and repeat. A leading 0 is consumed here, so in "%08d" the
        // zero is a flag and 8 the width.
        for (;; ++p) {
            if (*p == '-')
                c.left = true;
            else if (*p == '0')
                c.zero = true;
            else if (*p == '+' || *p == ' ' || *p == '#') {
            } else
                break;
            // Only the five ASCII flag characters get this far, so the cast to char loses nothing.
            c.flags += static_cast<char>(*p);
        }

        if (*p == '*') {
            const int w = va_arg(args, int);
            // A negative width argument means left alignment: -6 for "%*d" gives width 6 and the
            // spec "%-6lld". INT_MIN has no positive counterpart, so it becomes INT_MAX, which the
            // limit below rejects.
            if (w < 0) {
                c.left = true;
                c.width = w == INT_MIN ? INT_MAX : -w;
                if (c.flags.find('-') == std::string::npos) c.flags += '-';
            } else {
                c.width = w;
            }
            ++p;
        } else {
            c.width = ParseCount(format, p);
        }
        if (c.width > INT_MAX / 2) Fail(format, L"width too large");

        if (*p == '.') {
            ++p;
            if (*p == '*') {
                const int prec = va_arg(args, int);
                // A negative precision argument counts as none given, so "%.*s" with -1 takes the
                // whole string.
                c.precision = prec < 0 ? -1 : prec;
                ++p;
            } else {
                c.precision = ParseCount(format, p);
            }
            if (c.precision > INT_MAX / 2) Fail(format, L"precision too large");
        }

        // The prefix decides how much va_arg takes below, so it has to match what the caller
        // passed; a mismatch would upset the arguments after it as well.
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') {
                c.size = Size::Char;
                ++p;
            } else {
                c.size = Size::Short;
            }
            break;
        case 'l':
            ++p;
            if (*p == 'l') {
                c.size = Size::LongLong;
                ++p;
            } else {
                c.size = Size::Long;
            }
            break;
        case 'w':
            c.size = Size::Wide;
            ++p;
            break;
        case 'L':
            c.size = Size::LongDouble;
            ++p;
            break;
        case 'q':
        case 'j':
        case 'z':
        case 't':
            c.size = Size::LongLong;
            ++p;
            break;
        case 'I':
            // p[2] is looked at only after p[1] has matched a digit, so the test never reads past
            // the terminator.
            if (p[1] == '6' && p[2] == '4') {
                c.size = Size::LongLong;
                p += 3;
            } else if (p[1] == '3' && p[2] == '2') {
                c.size = Size::Default;
                p += 3;
            } else {
                c.size = Size::LongLong;  // pointer sized
                ++p;
            }
            break;
        default: break;
        }

        c.type = *p;
        // Tested before the step forward: stepping over the terminator would send the outer loop
        // beyond the end of the format.
        if (!c.type) Fail(format, L"the format ends inside a conversion");
        ++p;

        switch (c.type) {
        case 'd':
        case 'i': {
            long long v;
            // char and short arrive promoted to int, so they are read as int and then narrowed:
            // "%hhd" with 200 prints -56. Long and Wide fall to the default, so "%ld" takes an
            // int; a 64-bit value needs "ll", "I64" or another prefix that sets LongLong.
            switch (c.size) {
            case Size::Char: v = static_cast<signed char>(va_arg(args, int)); break;
            case Size::Short: v = static_cast<short>(va_arg(args, int)); break;
            case Size::LongLong: v = va_arg(args, long long); break;
            default: v = va_arg(args, int); break;
            }
            AppendAscii(out, Snprintf(NumberSpec(c, "ll", 'd'), v));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            switch (c.size) {
            case Size::Char: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            case Size::Short: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Size::LongLong: v = va_arg(args, unsigned long long); break;
            // Reading as unsigned before widening fills the upper half with zeros, so "%x" with -1
            // prints ffffffff and not sixteen digits.
            default: v = va_arg(args, unsigned); break;
            }
            AppendAscii(out, Snprintf(NumberSpec(c, "ll", static_cast<char>(c.type)), v));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float argument is promoted to double by the variadic call; long double needs the L
            // prefix.
            if (c.size == Size::LongDouble) {
                const long double v = va_arg(args, long double);
                AppendAscii(out, Snprintf(NumberSpec(c, "L", static_cast<char>(c.type)), v));
            } else {
                const double v = va_arg(args, double);
                AppendAscii(out, Snprintf(NumberSpec(c, "", static_cast<char>(c.type)), v));
            }
            break;
        case 'p': {
            const void* v = va_arg(args, void*);
            String text;
            // A fixed form of 16 upper-case hex digits without a prefix: 0x1f gives
            // 000000000000001F. Precision is not used, and the zero flag is dropped so that a
            // larger width pads with spaces.
            AppendAscii(text, Snprintf(std::string("%016llX"),
                                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v))));
            Conversion<Char> pad = c;
            pad.zero = false;
            AppendPadded(out, text, pad);
            break;
        }
        case 'c':
        case 'C': {
            // Which kind of character the argument is.
            bool wideArg;
            // An explicit size wins. Without one, 'c' takes the output's own kind and 'C' the
            // other: in wide output 'c' is wide and 'C' narrow, in narrow output the reverse.
            // Strings follow the same rule with 's' and 'S'.
            if (c.size == Size::Short || c.size == Size::Char)
                wideArg = false;
            else if (c.size == Size::Long || c.size == Size::Wide)
                wideArg = true;
            else
                wideArg = (c.type == 'c') == kWideOutput;
            String text;
            if (wideArg) {
                // A wide character is passed as wint_t and a narrow one as int, the promoted types
                // that va_arg has to name.
                const wchar_t ch = static_cast<wchar_t>(va_arg(args, wint_t));
                text = FromWide<Char>(&ch, 1);
            } else {
                const char ch = static_cast<char>(va_arg(args, int));
                text = FromNarrow<Char>(&ch, 1);
            }
            AppendPadded(out, text, c);
            break;
        }
        case 's':
        case 'S': {
            bool wideArg;
            if (c.size == Size::Short || c.size == Size::Char)
                wideArg = false;
            else if (c.size == Size::Long || c.size == Size::Wide)
                wideArg = true;
            else
                wideArg = (c.type == 's') == kWideOutput;
            String text;
            if (wideArg) {
                const wchar_t* s = va_arg(args, const wchar_t*);
                if (!s) s = L"(null)";
                const size_t n = c.precision >= 0 ? wcsnlen(s, static_cast<size_t>(c.precision)) : wcslen(s);
                text = FromWide<Char>(s, n);
            } else {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                const size_t n = c.precision >= 0 ? strnlen(s, static_cast<size_t>(c.precision)) : strlen(s);
                text = FromNarrow<Char>(s, n);
            }
            AppendPadded(out, text, c);
            break;
        }
        // Rejected because it would store through a pointer argument instead of printing.
        case 'n': Fail(format, L"%n is not supported");
        default: {
            std::wstring what = L"unknown conversion '";
            what += static_cast<wchar_t>(c.type);
            what += L"'";
            Fail(format, what.c_str());
        }
        }
    }
    return out;
}

}  // namespace

// Works on a copy, since reading the arguments may advance the caller's own va_list; that one
// stays usable, and ending it remains the caller's task.
std::wstring FormatWV(const wchar_t* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    try {
        std::wstring s = FormatImpl(format, copy);
        va_end(copy);
        return s;
    } catch (...) {
        // va_end must run in the function that made the copy, so the exception is caught here only
        // to do that and then goes on unchanged.
        va_end(copy);
        throw;
    }
}

std::wstring FormatW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        std::wstring s = FormatImpl(format, args);
        va_end(args);
        return s;
    } catch (...) {
        va_end(args);
        throw;
    }
}

// The narrow counterpart of FormatWV: the char format selects the instance that returns
// std::string and turns wide arguments into UTF-8.
std::string FormatAV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    try {
        std::string s = FormatImpl(format, copy);
        va_end(copy);
        return s;
    } catch (...) {
        va_end(copy);
        throw;
    }
}

std::string FormatA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    try {
        std::string s = FormatImpl(format, args);
        va_end(args);
        return s;
    } catch (...) {
        va_end(args);
        throw;
    }
}
