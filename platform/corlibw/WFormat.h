#pragma once
// printf-style formatting with the Windows printf rules, into strings of any
// length. The system's format strings are written for those rules, which
// differ from glibc's: never hand them to swprintf/printf directly.
//
// Conversions: %d %i %u %x %X %o, %e %E %f %F %g %G %a %A, %c %C, %s %S, %p, %%.
// Flags "-+ #0", width and precision as digits or "*" (taken from the
// arguments as int; a negative "*" width means left-aligned, a negative "*"
// precision counts as none).
//
// Strings and characters:
//   wide format (FormatW):   %s, %ls, %ws = wide text (const wchar_t*)
//                            %S, %hs      = narrow UTF-8 text (const char*)
//                            %c, %lc, %wc = wchar_t; %C, %hc = char
//   narrow format (FormatA): %s, %hs      = narrow text (const char*)
//                            %S, %ls, %ws = wide text (const wchar_t*)
//                            %c, %hc = char; %C, %lc, %wc = wchar_t
//   A null text pointer prints "(null)". A precision limits how many
//   characters of the argument are read (the text need not be terminated
//   within them). Width pads with blanks, or with zeros under the "0" flag
//   unless "-" is given. Narrow text is UTF-8 and is converted where the
//   output is wide, and the other way round.
//
// Integer sizes follow Windows, where long is 32 bits:
//   (none), "l", "I32"      32-bit int / unsigned
//   "h" 16-bit, "hh" 8-bit
//   "ll", "I64", "I", "z", "j", "t", "q"   64-bit
//   So a DWORD or uint32_t goes with %lu, a 64-bit value needs %I64d/%lld.
// Floating point: double; "L" takes a long double. Numbers always use "." as
// the decimal point, whatever the process locale.
// %p prints a pointer as 16 upper-case hexadecimal digits (as on 64-bit
// Windows).
//
// %n and unknown conversions throw Exception (code FORMAT_ERROR_CODE), as
// does a format that ends inside a conversion.

#include <cstdarg>
#include <cstdint>
#include <string>

constexpr int32_t FORMAT_ERROR_CODE = 22;  // EINVAL

std::wstring FormatW(const wchar_t* format, ...);
std::wstring FormatWV(const wchar_t* format, va_list args);
std::string FormatA(const char* format, ...);
std::string FormatAV(const char* format, va_list args);
