#pragma once
// One parameter of a localized message: its text, made from a text or from a
// number written in a radix.

#include <cstdint>
#include <string>

class CKvMessageParam {
public:
    // A copy of the text; a null pointer gives the text "Null".
    CKvMessageParam(const wchar_t* text);
    CKvMessageParam(const std::wstring& text);
    // The number in the radix (2 to 36, lower-case digits). In radix 10 a
    // negative number has its minus sign; in any other radix the 32 bits are
    // written as an unsigned number (-1 in radix 16 is "ffffffff").
    // Throws Exception (code 22) for a radix outside 2 to 36.
    CKvMessageParam(int32_t value, int radix);
    CKvMessageParam(uint32_t value, int radix);

    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& GetText() const { return m_text; }

private:
    std::wstring m_text;
};
