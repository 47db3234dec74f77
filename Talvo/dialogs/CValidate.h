#pragma once
// The input checks of the fixed settings pages: one object per kind of
// input, each a regular expression (KvRegExp, UTF mode). A pattern that does
// not compile makes every text invalid; with the allow-empty flag an empty
// text is valid.
//
// The pieces: C a file-name character (the Latin letters, digits and
// ",;!§%&#'´`°@€.-+^_(){}[]$"), H a host name (labels of letters, digits,
// "_" and "-" joined by dots), I an IPv4 address in dotted digits, A host
// name or address.

#include <string>

class CValidate {
public:
    explicit CValidate(bool allowEmpty = false) : m_allowEmpty(allowEmpty) {}
    virtual ~CValidate() = default;
    virtual bool IsValid(const std::wstring& text) const = 0;

    static const std::wstring& FileCharacter();  // C
    static const std::wstring& HostName();       // H
    static const std::wstring& IpAddress();      // I
    static const std::wstring& HostOrAddress();  // A

protected:
    bool IsValid(const std::wstring& pattern, const std::wstring& text) const;

private:
    bool m_allowEmpty;
};

// http:// or https:// (any case), a host or address, an optional port.
class CUrlValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

// Directories of file-name characters, then a name with an extension of one
// to four characters. A directory name may be longer than one character
// (the pattern's directory piece repeats the character class).
class CFileValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

// Only the start of the text is checked: directories of file-name
// characters, each ended by "\" or "/".
class CPathValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

// A program path: an optional drive ("C:" and a separator), directories of
// file-name characters, a name ending in ".exe" (any case).
class CExeValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

// Directories of file-name characters, a name ending in ".exe" (any case).
class CRelpathExeValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

// Only the start of the text is checked: without drive as CPathValidate;
// with drive an optional "C:\" and directories each ended by "\".
class CDirValidate : public CValidate {
public:
    explicit CDirValidate(bool allowEmpty = false, bool allowDrive = false)
        : CValidate(allowEmpty), m_allowDrive(allowDrive) {}
    bool IsValid(const std::wstring& text) const override;

private:
    bool m_allowDrive;
};

// A local part of letters, digits, "_", "-" and ".", "@", a host or
// address, a top-level domain of at least two lower-case letters.
class CEmailValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};

class CHostnameValidate : public CValidate {
public:
    using CValidate::CValidate;
    bool IsValid(const std::wstring& text) const override;
};
