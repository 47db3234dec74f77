#pragma once
// How the server's configuration readers turn a stored text into a flag or a
// number. Each key of the configuration uses one of these forms.

#include <cstdint>
#include <string>

enum class ConfigBool {
    TrueOrOne,         // "true" in any case, or "1"
    TrueAnyCase,       // "true" in any case
    TrueExact,         // exactly "true"
    UnlessFalse,       // anything but "false" in any case (absent: true)
    EmptyOrTrue,       // empty, or "true" in any case
    EmptyOrTrueOrOne,  // empty, or "true" in any case, or "1"
};

bool ParseConfigBool(const std::wstring& value, ConfigBool form);

// A decimal integer as the C runtime reads it: leading white space, an
// optional sign, digits, anything after them ignored; no digits give 0. A
// value beyond the 32-bit range saturates at its limit.
int32_t ParseConfigNumber(const std::wstring& value);
// The same through the common library's Str2Num (a value beyond the 32-bit
// range keeps its low 32 bits).
int32_t ParseConfigNumberLow32(const std::wstring& value);
