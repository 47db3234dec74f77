#pragma once
// The common failure type: a wide text and a signed 32-bit code.
// It lives in the shared corlibw object so that one type crosses every
// plug-in boundary.

#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    Exception();
    explicit Exception(std::wstring text, int32_t code = -1);
    Exception(const wchar_t* text, int32_t code = -1);
    ~Exception() override;

    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    // The text as UTF-8.
    const char* what() const noexcept override;
    // The text as it was given.
    const wchar_t* twhat() const noexcept { return m_text.c_str(); }
    const std::wstring& text() const noexcept { return m_text; }
    int32_t code() const noexcept { return m_code; }
    // The text a user is shown, such as the text of a SOAP fault: the text
    // itself here; a kind of exception that names its source adds it.
    virtual std::wstring GetDisplayText() const { return m_text; }

private:
    std::wstring m_text;
    std::string m_narrow;
    int32_t m_code = 0;
};
