#pragma once
// Reversible encoding of stored passwords (SSL key, SMTP, mirror and task
// passwords in the configuration files).
//
// This is obfuscation, not encryption: it keeps a password from being read
// at a glance in a file, but anyone who has the key setting (by default a
// constant built into every program) can decode it. Protect the files by
// their permissions.
//
// Form: an encoded value is exactly 100 hexadecimal characters, made from
// the password's UTF-8 bytes (at most 50) padded with zero bytes to 50 and
// combined with a key stream. Decoding a text of any other length, or one
// that is not of this form, gives the text unchanged: such a value is a
// password entered by hand.
//
// Key setting: the REG_SZ value "StringEncodingKey" of the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\ORLANI, else the built-in default. Every
// program that reads a stored password (server, console, agent, tools) must
// see the same key, so a changed key must be set on every computer, and
// values stored before the change must be stored again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The fixed encoding parameter that the callers pass.
constexpr uint32_t STRING_ENCODING_PARAM = 0x4B56A3C1u;

constexpr size_t ENCODED_STRING_LENGTH = 100;
constexpr size_t ENCODED_STRING_MAX_PLAIN = 50;  // bytes of UTF-8

// Code of the Exception for a password too long to be encoded.
constexpr int32_t STRING_ENCODING_ERROR_CODE = 87;  // ERROR_INVALID_PARAMETER

// The encoded form (100 characters) of `plain`. Throws Exception when
// `plain` has more than 50 bytes.
std::string EncodeStringA(std::string_view plain, uint32_t param = STRING_ENCODING_PARAM);
// The password of an encoded form; any other text unchanged.
std::string DecodeStringA(std::string_view stored, uint32_t param = STRING_ENCODING_PARAM);

// Buffer forms: the zero-terminated result into `out` of `outSize` bytes.
// False (and `out` empty when it has room) when the input cannot be encoded
// or the result with its terminator does not fit.
bool EncodeStringA(const char* plain, char* out, size_t outSize, uint32_t param = STRING_ENCODING_PARAM);
bool DecodeStringA(const char* stored, char* out, size_t outSize, uint32_t param = STRING_ENCODING_PARAM);

// Wide twins (the password's UTF-8 bytes are encoded).
std::wstring EncodeStringW(std::wstring_view plain, uint32_t param = STRING_ENCODING_PARAM);
std::wstring DecodeStringW(std::wstring_view stored, uint32_t param = STRING_ENCODING_PARAM);
