/*
 * Builds regular expressions from shared text pieces and runs them through the protected IsValid
 * of the base class, which compiles the pattern anew on each call. The derived classes differ only
 * in the pattern they pass.
 */
#include "CValidate.h"

#include "KvRegExp.h"

const std::wstring& CValidate::FileCharacter() {
    static const std::wstring piece = L"[a-zA-Z0-9,;!§%&#'´`°@€\\.\\-\\+\\^\\_\\(\\)\\{\\}\\[\\]\\$]";
    return piece;
}

const std::wstring& CValidate::HostName() {
    static const std::wstring piece = L"[_a-zA-Z0-9\\-]+([\\.][_a-zA-Z0-9\\-]+)*";
    return piece;
}

const std::wstring& CValidate::IpAddress() {
    static const std::wstring piece = L"[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}";
    return piece;
}

const std::wstring& CValidate::HostOrAddress() {
    // The brackets keep the "|" local. Without them it would split the whole pattern this piece is
    // put into.
    static const std::wstring piece = L"(" + HostName() + L"|" + IpAddress() + L")";
    return piece;
}

bool CValidate::IsValid(const std::wstring& pattern, const std::wstring& text) const {
    const KvRegExp expression(pattern);
    // Comes before the empty test, so a pattern that does not compile refuses an empty text too.
    if (!expression.IsCompiled()) return false;
    if (m_allowEmpty && text.empty()) return true;
    return expression.Matches(text);
}

bool CUrlValidate::IsValid(const std::wstring& text) const {
    return CValidate::IsValid(L"^[Hh][Tt][Tt][Pp][Ss]?://" + HostOrAddress() + L"(:[0-9]+)?$", text);
}

bool CEmailValidate::IsValid(const std::wstring& text) const {
    return CValidate::IsValid(L"^[_a-zA-Z0-9\\-\\.]+@" + HostOrAddress() + L"\\.[a-z]{2,}$", text);
}

bool CHostnameValidate::IsValid(const std::wstring& text) const {
    return CValidate::IsValid(L"^" + HostName() + L"$", text);
}

bool CPathValidate::IsValid(const std::wstring& text) const {
    return CValidate::IsValid(L"^(" + FileCharacter() + L"[\\\\/])*", text);
}

bool CDirValidate::IsValid(const std::wstring& text) const {
    if (m_allowDrive) return CValidate::IsValid(L"^([a-zA-Z]:\\\\)?(" + FileCharacter() + L"\\\\)*", text);
    return CValidate::IsValid(L"^(" + FileCharacter() + L"[\\\\/])*", text);
}

bool CFileValidate::IsValid(const std::wstring& text) const {
    // "dir/a.txt" passes; "a.html5" fails, its extension having five characters.
    return CValidate::IsValid(L"^(" + FileCharacter() + L"+[\\\\/])*" + FileCharacter() + L"+\\.[_a-zA-Z0-9]{1,4}$",
                              text);
}

bool CRelpathExeValidate::IsValid(const std::wstring& text) const {
    return CValidate::IsValid(L"^(" + FileCharacter() + L"+[\\\\/])*" + FileCharacter() + L"+\\.[eE][xX][eE]$", text);
}

bool CExeValidate::IsValid(const std::wstring& text) const {
    // "C:\tools\a.EXE" passes here but not in CRelpathExeValidate, because ":" is not a file-name
    // character.
    return CValidate::IsValid(
        L"^([a-zA-Z]:[\\\\/])?(" + FileCharacter() + L"+[\\\\/])*" + FileCharacter() + L"+\\.[eE][xX][eE]$", text);
}
