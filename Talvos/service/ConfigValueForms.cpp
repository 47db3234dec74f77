#include "service/ConfigValueForms.h"

#include "corlibw/StringUtils.h"

#include <limits>

bool ParseConfigBool(const std::wstring& value, ConfigBool form) {
    switch (form) {
    case ConfigBool::TrueOrOne: return getLower(value) == L"true" || value == L"1";
    case ConfigBool::TrueAnyCase: return getLower(value) == L"true";
    case ConfigBool::TrueExact: return value == L"true";
    case ConfigBool::UnlessFalse: return getLower(value) != L"false";
    case ConfigBool::EmptyOrTrue: return value.empty() || getUpper(value) == L"TRUE";
    case ConfigBool::EmptyOrTrueOrOne: return value.empty() || getLower(value) == L"true" || value == L"1";
    }
    return false;
}

int32_t ParseConfigNumber(const std::wstring& value) {
    const int64_t n = Str2Num64(std::wstring_view(value));
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

int32_t ParseConfigNumberLow32(const std::wstring& value) { return Str2Num(value); }
