#pragma once
// The registry of this system: one UTF-8 text file in the form of a .reg
// export. Its path is the environment variable ORLANI_REGISTRY, else
// /etc/orlani/registry.ini.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\ORLANI\Dxr Enterprise Console]
//   ServerPath=/opt/orlani/talvos
//   ServerDataPath=/var/lib/orlani/talvos
//   "Log Level"="3"
//   @="the key's default value"
//   RetryCount=dword:0000001e
//
// A section names a key with its root; root and key path compare
// case-insensitively, and so do value names. `Name=text` is a REG_SZ value
// taken as it stands (blanks around name and text dropped); the quoted form
// `"Name"="text"` takes the escapes \\ and \"; `@` names the default value;
// `dword:` gives a REG_DWORD in hexadecimal; `hex:` and `hex(N):` give other
// types, which the text readers do not take. Where a value is defined twice,
// the later line holds, as importing the file would have it. Lines starting
// with ';' or '#', lines without '=' and malformed lines are ignored.
// A missing or unreadable file is an empty registry.

#include <cstdint>
#include <string>

// Roots, with the numbers that Windows gives them.
enum RegistryRoot : uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
};
using HKEY = RegistryRoot;

// Value types, with their Windows numbers.
enum RegistryValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Code of the Exceptions that the writers throw.
constexpr int32_t REGISTRY_ERROR_CODE = 1016;  // ERROR_REGISTRY_IO_FAILED

// The path of the registry file in use.
std::string GetRegistryFilePath();

// The text of a value: a REG_SZ value as it is, a REG_DWORD value as its
// decimal number. False (and `value` unchanged) when the key, the value or
// the file is missing, or the value is of another type.
bool GetRegKeyValue(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& value);

// Like GetRegKeyValue, but only a REG_SZ value counts.
bool ReadRegistryString(HKEY root, const std::wstring& key, const std::wstring& valueName, std::wstring& value);

// A REG_DWORD value; false when missing or of another type.
bool GetRegKeyDword(HKEY root, const std::wstring& key, const std::wstring& valueName, uint32_t& value);

// Writers: set the value (creating the file, its directory, the section and
// the line as needed) and keep every other line of the file. The file is
// replaced atomically, and writers of several processes take turns. A text
// with a line break cannot be stored. Failures throw Exception
// (REGISTRY_ERROR_CODE).
void SetRegKeyValue(HKEY root, const std::wstring& key, const std::wstring& valueName, const std::wstring& value);
void SetRegKeyDword(HKEY root, const std::wstring& key, const std::wstring& valueName, uint32_t value);
