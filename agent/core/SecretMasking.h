#pragma once
// Keeps secrets out of logs and file names: values of settings whose name
// says that they hold a password are replaced by a mask.

#include <string>
#include <string_view>

// What a masked value reads as.
constexpr const wchar_t MASKED_SECRET[] = L"********";

// Whether a setting of that name holds a secret: its name contains
// "password" or "passwd" in any case (ssl_key_password, ssl_password, the
// older ssl_passwd).
bool IsSecretKeyName(std::wstring_view name);

// The value as it may be logged: the mask for a secret setting, else the
// value itself.
std::wstring MaskSecretValue(std::wstring_view name, std::wstring_view value);

// A text of settings (a command-line argument such as
// --product_config=[communication]$ssl_key_password=x, a query string) with
// the value of every "name=value" whose name holds a secret replaced by the
// mask. A name starts after one of "$&?;[] \t\"'" or "="; a value ends
// before "$", "&" or ";" or at the end of the text.
std::wstring MaskSecrets(std::wstring_view text);
