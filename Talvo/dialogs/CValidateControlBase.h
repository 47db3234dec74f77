#pragma once
// The input checks of the dynamic configuration pages: one validator per
// control, made from the control's parameter description and run on the
// value stored for its key. A failing check names its error text; a check
// pattern that does not compile throws Exception with message 7171.

#include <cstdint>
#include <string>

class CValidateControlBase {
public:
    CValidateControlBase(int controlId, std::wstring section, std::wstring parameter, std::wstring errorText)
        : m_controlId(controlId),
          m_section(std::move(section)),
          m_parameter(std::move(parameter)),
          m_errorText(std::move(errorText)) {}
    virtual ~CValidateControlBase() = default;

    virtual bool Validate(const std::wstring& value) const = 0;
    virtual std::wstring GetErrorText(const std::wstring& value) const = 0;

    int GetControlId() const { return m_controlId; }
    const std::wstring& GetSection() const { return m_section; }
    const std::wstring& GetParameter() const { return m_parameter; }

protected:
    const std::wstring& ErrorText() const { return m_errorText; }

private:
    int m_controlId;
    std::wstring m_section;
    std::wstring m_parameter;
    std::wstring m_errorText;
};

// Digits with an optional leading "-"; with a range (not both -1) the
// number must lie inside it, both ends included. An empty value counts as 0.
class CValidateControlNumber : public CValidateControlBase {
public:
    CValidateControlNumber(int controlId, std::wstring section, std::wstring parameter, std::wstring errorText,
                           int32_t minimum, int32_t maximum)
        : CValidateControlBase(controlId, std::move(section), std::move(parameter), std::move(errorText)),
          m_minimum(minimum),
          m_maximum(maximum) {}

    bool Validate(const std::wstring& value) const override;
    // Message 7168 with the range, else 7169.
    std::wstring GetErrorText(const std::wstring& value) const override;
    bool HasRange() const { return !(m_minimum == -1 && m_maximum == -1); }

private:
    int32_t m_minimum;
    int32_t m_maximum;
};

// The value must hold a match of the pattern.
class CValidateControlRegExp : public CValidateControlBase {
public:
    CValidateControlRegExp(int controlId, std::wstring section, std::wstring parameter, std::wstring errorText,
                           std::wstring pattern)
        : CValidateControlBase(controlId, std::move(section), std::move(parameter), std::move(errorText)),
          m_pattern(std::move(pattern)) {}

    // Throws Exception (message 7171: pattern, compiler's text, offset) when
    // the pattern does not compile.
    bool Validate(const std::wstring& value) const override;
    // The parameter's error text, else message 7170.
    std::wstring GetErrorText(const std::wstring& value) const override;

protected:
    const std::wstring& Pattern() const { return m_pattern; }

private:
    std::wstring m_pattern;
};

// The same check on a value stored in the encoded password form: a value
// that is not exactly 100 characters long fails undecoded; the password in
// it is checked in the clear.
class CPWValidateControlRegExp : public CValidateControlRegExp {
public:
    using CValidateControlRegExp::CValidateControlRegExp;
    bool Validate(const std::wstring& value) const override;
};
