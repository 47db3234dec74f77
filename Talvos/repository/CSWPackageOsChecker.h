#pragma once
// The operating systems on which a package may be installed: a list of
// identifiers of the operating-system table ("ALL", "ALLWINDOWS",
// "WINXPPROF", "LINUX_GLIBC22_I386", ...), separated by ",". An identifier
// stands for itself and every identifier below it in the table's hierarchy;
// a computer's operating system is a 32-bit code with one or more
// identifiers.
//
// A list is cut at every "," and each piece is taken in upper case exactly
// as it stands: blanks are part of the piece, so "WINXPPROF, WIN7" holds the
// unknown identifier " WIN7", and "WIN7," an empty one.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class CSWPackageOsChecker {
public:
    CSWPackageOsChecker();
    CSWPackageOsChecker(const CSWPackageOsChecker& other) = default;
    CSWPackageOsChecker& operator=(const CSWPackageOsChecker& other) = default;
    virtual ~CSWPackageOsChecker();

    // An empty text keeps the list (true). Otherwise the text becomes the
    // list when every identifier in it is known (case ignored); with one
    // unknown identifier the list stays and the answer is false.
    bool SetOsList(const std::wstring& text);
    bool SetList(const std::wstring& text) { return SetOsList(text); }
    const std::wstring& GetList() const { return m_list; }

    // Whether the code's identifiers, in table order, meet the list: an
    // identifier is met by itself or by any family above it.
    bool MatchesOs(uint32_t osCode) const;
    bool IsSupported(uint32_t osCode) const { return MatchesOs(osCode); }

    // The n-th identifier (from 0) of the code in table order; empty when
    // the code has no such identifier.
    static std::wstring GetOsNameByCode(uint32_t osCode, size_t n);
    // Whether the identifier, in upper case, is one of the table.
    static bool IsKnownOsName(const std::wstring& name);
    static bool IsKnownIdentifier(const std::wstring& upperIdentifier);
    // The pieces of the list, each in upper case, blanks and empty pieces kept.
    static std::set<std::wstring> SplitOsList(const std::wstring& text);
    // Whether every piece of the list is a known identifier.
    static bool AreAllOsNamesKnown(const std::wstring& text);

private:
    std::wstring m_list;
};
