/*
 * Converts the text to UTF-8 once, at construction, so that what() can hand out a pointer without
 * allocating or throwing.
 */
#include "corlibw/Exception.h"

#include "corlibw/StringConv.h"

Exception::Exception() = default;

Exception::Exception(std::wstring text, int32_t code)
    : m_text(std::move(text)), m_narrow(WideToUtf8(m_text)), m_code(code) {}

Exception::Exception(const wchar_t* text, int32_t code) : Exception(std::wstring(text ? text : L""), code) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return m_narrow.c_str(); }
