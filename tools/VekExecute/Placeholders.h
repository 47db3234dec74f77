#pragma once
// The placeholders of VekExecute's arguments. They are matched exactly
// (case-sensitive) and replaced in this order:
//   $COMMAPPDATADIR$  the common application-data directory
//   $WINDIR$          the Windows directory
//   $SYSTEM32DIR$     the system directory
//   $QUOTE$           a double quote that groups: it opens or closes a run in
//                     which blanks and argument boundaries do not separate the
//                     child's arguments (see CCommandLine)

#include <string>

class CShellFolders;

constexpr const wchar_t* kPlaceholderCommonAppData = L"$COMMAPPDATADIR$";
constexpr const wchar_t* kPlaceholderWindowsDir = L"$WINDIR$";
constexpr const wchar_t* kPlaceholderSystemDir = L"$SYSTEM32DIR$";
constexpr const wchar_t* kPlaceholderQuote = L"$QUOTE$";

// Replaces every occurrence of find (never empty) in text by replacement.
// The search resumes behind each inserted text, so an inserted text is never
// searched again. Nothing happens when find equals replacement.
void replaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement);

// Replaces the three directory placeholders of one argument. Each directory
// is looked up before its placeholder is replaced, whether the argument
// holds it or not, so a directory that cannot be resolved always ends the
// program (the look-up throws Exception with its code). $QUOTE$ stays in the
// text; CCommandLine turns it into a grouping quote.
std::wstring expandPlaceholders(const std::wstring& argument, CShellFolders& folders);
