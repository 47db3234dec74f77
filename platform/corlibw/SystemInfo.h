#pragma once
// The operating system of this computer as the system names operating
// systems: a 32-bit code of the system's operating-system table and a text.

#include <cstdint>
#include <string>

// Codes of the operating-system table for the systems this build runs on.
constexpr uint32_t kOsCodeAllUnix = 0x80000000;           // "ALLUNIX"
constexpr uint32_t kOsCodeLinuxGlibc22I386 = 0x80000001;  // "LINUX_GLIBC22_I386"
constexpr uint32_t kOsCodeLinuxGlibc22S390 = 0x80000002;  // "LINUX_GLIBC22_S390"

// Returns the operating-system code and fills text with a description such
// as "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64": the
// distribution's name from os-release (PRETTY_NAME, else NAME and VERSION,
// else "Linux") and the kernel's name, release and machine from uname.
// Linux on x86 (32 and 64 bits) gives LINUX_GLIBC22_I386, on s390
// LINUX_GLIBC22_S390, on any other machine ALLUNIX.
// osReleasePath names the os-release file to read; empty means
// /etc/os-release, else /usr/lib/os-release. Never throws: what cannot be
// read is left out of the text.
uint32_t GetOSVersion(std::wstring& text, const std::wstring& osReleasePath = L"");
