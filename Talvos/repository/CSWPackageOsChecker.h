#pragma once
// The operating systems on which a package may be installed: a list of
// identifiers of the operating-system table ("ALL", "ALLWINDOWS",
// "WINXPPROF", "LINUX_GLIBC22_I386", ...), separated by ",". An identifier
// stands for itself and every identifier below it in the table's hierarchy;
// a computer's operating system is a 32-bit code with one or more
// identifiers.

#include <cstdint>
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
    bool SetList(const std::wstring& text);
    const std::wstring& GetList() const { return m_list; }

    // Whether the code's identifiers, in table order, meet the list.
    bool IsSupported(uint32_t osCode) const;

    // Whether the identifier (upper case) is one of the table.
    static bool IsKnownIdentifier(const std::wstring& upperIdentifier);

private:
    std::wstring m_list;
};
