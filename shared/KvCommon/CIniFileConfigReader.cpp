/*
 * Moves settings between an ini file and program variables, driven by a table of entries. AddEntry
 * and EndTable build the table; Read fetches each key as text and has ParseValue store it through
 * the entry's untyped target pointer, and Write takes the reverse path through FormatValue. The
 * type code alone decides how the target is cast, so it must match the variable, which must
 * outlive the table's use. Both directions work entry by entry and undo nothing when they stop
 * early.
 */
#include "KvCommon/CIniFileConfigReader.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "corlibw/WFormat.h"

#include <charconv>
#include <cstring>
#include <cwchar>

#include <unistd.h>

namespace {

// The text that stands for a missing key, as the profile reader returns it.
const wchar_t kKeyInvalid[] = L"KeyInvalid";
// The profile reader's buffer: 260 characters with the terminating zero.
constexpr size_t kReadBufferChars = 260;

// A decimal fraction as the C runtime reads it, but independent of the
// process locale: leading white space, an optional sign, digits with "." and
// an optional exponent; anything after the number is ignored, no number
// reads 0.
template <class T>
T ParseFraction(const std::wstring& text) {
    // std::from_chars skips no white space and takes no "+", so both are handled here first. For "
    // -1.5e2x" the sign is noted, 1.5e2 is parsed, the x is left over and the result is -150.
    std::string narrow = WideToUtf8(get_trim(text, TRIM_LEFT));
    const char* first = narrow.c_str();
    const char* last = first + narrow.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    T value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // A number outside the range of T also ends here: "1e999" reads 0, not infinity.
    if (result.ec != std::errc()) return 0;
    return negative ? -value : value;
}

}  // namespace

CIniFileConfigReader::~CIniFileConfigReader() = default;

void CIniFileConfigReader::AddEntry(CIniFileConfigTable& table, size_t index, const std::wstring& section,
                                    const std::wstring& key, int32_t type, void* target, const wchar_t* defaultValue) {
    // Skipped positions are filled with entries of type INI_TYPE_END, which stop Read and Write.
    // Adding index 2 to an empty table leaves 0 and 1 as such ends, so they must be filled as
    // well.
    if (table.size() <= index) table.resize(index + 1);
    CIniFileConfigEntry& entry = table[index];
    entry.section = section;
    entry.key = key;
    entry.type = type;
    entry.target = target;
    // A null default makes the key mandatory for Read.
    entry.defaultValue = defaultValue ? std::optional<std::wstring>(defaultValue) : std::nullopt;
}

void CIniFileConfigReader::EndTable(CIniFileConfigTable& table, size_t index) {
    if (table.size() <= index) table.resize(index + 1);
    // Entries after this index stay in the vector but are no longer reached.
    table[index] = CIniFileConfigEntry();
}

void CIniFileConfigReader::ParseValue(const CIniFileConfigEntry& entry, const std::wstring& text) {
    switch (entry.type) {
    case INI_TYPE_BUFFER: {
        auto* buffer = static_cast<wchar_t*>(entry.target);
        // Leaves room for the terminating zero: of 300 characters 259 are copied and the zero goes
        // to index 259.
        const size_t n = std::min(text.size(), kReadBufferChars - 1);
        std::wmemcpy(buffer, text.data(), n);
        buffer[n] = L'\0';
        break;
    }
    case INI_TYPE_INT: *static_cast<int32_t*>(entry.target) = Str2Num(text); break;
    case INI_TYPE_STRING: *static_cast<std::wstring*>(entry.target) = text; break;
    case INI_TYPE_DOUBLE: *static_cast<double*>(entry.target) = ParseFraction<double>(text); break;
    case INI_TYPE_FLOAT: *static_cast<float*>(entry.target) = ParseFraction<float>(text); break;
    case INI_TYPE_UINT: *static_cast<uint32_t*>(entry.target) = static_cast<uint32_t>(Str2Num(text)); break;
    // Any other text, such as "1" or "yes", reads false.
    case INI_TYPE_BOOL: *static_cast<bool*>(entry.target) = getUpper(text) == L"TRUE"; break;
    default:
        throw Exception(L"Unknown type " + std::to_wstring(entry.type) + L" of the setting " + entry.section + L"/" +
                            entry.key,
                        EINVAL);
    }
}

std::wstring CIniFileConfigReader::FormatValue(const CIniFileConfigEntry& entry) {
    switch (entry.type) {
    case INI_TYPE_BUFFER: return std::wstring(static_cast<const wchar_t*>(entry.target));
    case INI_TYPE_INT: return std::to_wstring(*static_cast<const int32_t*>(entry.target));
    case INI_TYPE_STRING: return *static_cast<const std::wstring*>(entry.target);
    // Six digits follow the point, so 0.1234567 is written as 0.123457 and reads back as that.
    case INI_TYPE_DOUBLE: return FormatW(L"%f", *static_cast<const double*>(entry.target));
    case INI_TYPE_FLOAT: return FormatW(L"%f", static_cast<double>(*static_cast<const float*>(entry.target)));
    case INI_TYPE_UINT: return std::to_wstring(*static_cast<const uint32_t*>(entry.target));
    case INI_TYPE_BOOL: return *static_cast<const bool*>(entry.target) ? L"True" : L"False";
    default:
        throw Exception(L"Unknown type " + std::to_wstring(entry.type) + L" of the setting " + entry.section + L"/" +
                            entry.key,
                        EINVAL);
    }
}

bool CIniFileConfigReader::Read(const std::wstring& path, const CIniFileConfigTable* table) {
    if (!table) return false;
    // Files saved in another encoding are brought into the system's UTF-16LE
    // form, as the other programs of the system expect. The reader copes
    // with every encoding itself, so a file that cannot be rewritten is still
    // read.
    try {
        verifyConvertUnicode(path);
    } catch (const Exception&) {
    }
    // Tested after the conversion, which may have rewritten the file. The result is only recorded;
    // the loop below runs either way.
    m_fileReadable = ::access(WideToUtf8(path).c_str(), R_OK) == 0 && FileExists(path);

    for (const CIniFileConfigEntry& entry : *table) {
        if (entry.type == INI_TYPE_END) break;
        std::wstring text = GetPrivateProfileStringW(entry.section, entry.key, kKeyInvalid, path);
        // Only text from the file is cut to 259 characters; a longer default reaches a
        // std::wstring target whole.
        if (text.size() > kReadBufferChars - 1) text.resize(kReadBufferChars - 1);
        if (text == kKeyInvalid) {
            // Targets of earlier entries already hold their new values at this point.
            if (!entry.defaultValue) return false;
            text = *entry.defaultValue;
        }
        ParseValue(entry, text);
    }
    return true;
}

bool CIniFileConfigReader::Write(const std::wstring& path, const CIniFileConfigTable* table) const {
    if (!table) return false;
    for (const CIniFileConfigEntry& entry : *table) {
        if (entry.type == INI_TYPE_END) break;
        const std::wstring text = FormatValue(entry);
        // Keys written before the failing one stay in the file.
        if (!WritePrivateProfileStringW(entry.section.c_str(), entry.key.c_str(), text.c_str(), path)) return false;
    }
    return true;
}
