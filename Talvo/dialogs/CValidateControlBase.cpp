/*
 * Checks stored configuration values as numbers, against a pattern, or against a pattern after
 * decoding, and supplies the text for a refused value. Validate only answers yes or no; the caller
 * asks GetErrorText separately.
 */
#include "CValidateControlBase.h"

#include "ConfigSheetMessageIds.h"
#include "ConsoleMessages.h"
#include "KvRegExp.h"
#include "corlibw/Exception.h"
#include "corlibw/StringEncoding.h"

#include <cerrno>
#include <cwchar>

bool CValidateControlNumber::Validate(const std::wstring& value) const {
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t c = value[i];
        if (c >= L'0' && c <= L'9') continue;
        // A minus sign counts only in first place: "-5" passes, "5-" does not.
        if (c == L'-' && i == 0) continue;
        return false;
    }
    if (!HasRange()) return true;
    // Empty (and a lone "-") read as 0; a number beyond 64 bits is out of
    // any 32-bit range.
    errno = 0;
    // The 64-bit result is compared with the 32-bit limits unshortened, so 4294967297 cannot wrap
    // round to 1 and pass.
    const long long number = value.empty() ? 0 : std::wcstoll(value.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    return number >= m_minimum && number <= m_maximum;
}

std::wstring CValidateControlNumber::GetErrorText(const std::wstring&) const {
    if (HasRange())
        return FormatText(MSG_NUMBER_OUT_OF_RANGE, {std::to_wstring(m_minimum), std::to_wstring(m_maximum)});
    return FormatText(MSG_NUMBER_EXPECTED);
}

bool CValidateControlRegExp::Validate(const std::wstring& value) const {
    // Compiled on each call, so a bad pattern shows up when a value is checked, not when the
    // validator is made.
    const KvRegExp expression(m_pattern);
    if (!expression.IsCompiled())
        throw Exception(FormatText(MSG_PATTERN_NOT_COMPILED,
                                   {m_pattern, expression.ErrorText(), std::to_wstring(expression.ErrorOffset())}),
                        static_cast<int32_t>(MSG_PATTERN_NOT_COMPILED));
    return expression.Matches(value);
}

std::wstring CValidateControlRegExp::GetErrorText(const std::wstring&) const {
    return ErrorText().empty() ? FormatText(MSG_VALUE_REFUSED) : ErrorText();
}

bool CPWValidateControlRegExp::Validate(const std::wstring& value) const {
    if (value.size() != ENCODED_STRING_LENGTH) return false;
    // The explicit base class call keeps this override from calling itself. Its exception for a
    // bad pattern passes through to the caller.
    return CValidateControlRegExp::Validate(DecodeStringW(value));
}
