// The input checks: number, pattern and password validators of the dynamic
// pages, and the fixed validators of the settings pages.

#include "CValidate.h"
#include "CValidateControlBase.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleHarness.h"
#include "ConsoleMessages.h"
#include "corlibw/Exception.h"
#include "corlibw/StringEncoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct NumberCase {
    const wchar_t* value;
    int32_t minimum;
    int32_t maximum;
    bool valid;
};

TEST(Validators, NumbersTakeDigitsWithALeadingMinusAndTheirRange) {
    const NumberCase cases[] = {
        {L"", -1, -1, true},
        {L"", 1, 10, false},
        {L"", 0, 10, true},
        {L"-5", -10, 10, true},
        {L"5-", -10, 10, false},
        {L"1a", -1, -1, false},
        {L"10", 1, 10, true},
        {L"11", 1, 10, false},
        {L"-11", -10, 10, false},
        {L"+5", -1, -1, false},
        {L" 5", -1, -1, false},
        {L"99999999999999999999", 0, 10, false},
        {L"٣", -1, -1, false},  // a digit of another script is not a digit here
        {L"2147483647", 0, 2147483647, true},
    };
    for (const NumberCase& c : cases) {
        const CValidateControlNumber validator(10000, L"s", L"k", L"", c.minimum, c.maximum);
        EXPECT_EQ(validator.Validate(c.value), c.valid) << c.value << " in " << c.minimum << ".." << c.maximum;
    }
}

TEST(Validators, NumberErrorsNameTheRangeOrAskForANumber) {
    LoadTestCatalogue();
    const CValidateControlNumber ranged(10000, L"s", L"k", L"", 3, 9);
    EXPECT_EQ(ranged.GetErrorText(L"1a"), FormatText(MSG_NUMBER_OUT_OF_RANGE, {L"3", L"9"}));
    EXPECT_NE(ranged.GetErrorText(L"1a").find(L'3'), std::wstring::npos);
    const CValidateControlNumber open(10000, L"s", L"k", L"", -1, -1);
    EXPECT_EQ(open.GetErrorText(L"1a"), FormatText(MSG_NUMBER_EXPECTED));
}

TEST(Validators, PatternsMatchAnywhereInUtfMode) {
    LoadTestCatalogue();
    struct Case {
        const wchar_t* pattern;
        const wchar_t* value;
        bool valid;
    } cases[] = {
        {L"b", L"abc", true},     {L"^b", L"abc", false},     {L"^.$", L"€", true},
        {L"^.{2}$", L"§´", true}, {L"^[°€]+$", L"°€°", true}, {L"^[a-z]+$", L"ab1", false},
    };
    for (const Case& c : cases) {
        const CValidateControlRegExp validator(10000, L"s", L"k", L"", c.pattern);
        EXPECT_EQ(validator.Validate(c.value), c.valid) << c.pattern << " on " << c.value;
    }
    const CValidateControlRegExp withText(10000, L"s", L"k", L"Only letters", L"^[a-z]+$");
    EXPECT_EQ(withText.GetErrorText(L"1"), L"Only letters");
    const CValidateControlRegExp withoutText(10000, L"s", L"k", L"", L"^[a-z]+$");
    EXPECT_EQ(withoutText.GetErrorText(L"1"), FormatText(MSG_VALUE_REFUSED));
}

TEST(Validators, APatternThatDoesNotCompileThrowsItsMessage) {
    LoadTestCatalogue();
    const CValidateControlRegExp validator(10000, L"s", L"k", L"", L"ab(c");
    try {
        validator.Validate(L"abc");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(MSG_PATTERN_NOT_COMPILED));
        EXPECT_NE(e.text().find(L"ab(c"), std::wstring::npos) << e.text();
        EXPECT_NE(e.text().find(L'4'), std::wstring::npos) << "the offset: " << e.text();
    }
    // The fixed validators answer invalid instead.
    struct Broken : CValidate {
        bool IsValid(const std::wstring& text) const override { return CValidate::IsValid(L"ab(c", text); }
    };
    EXPECT_FALSE(Broken().IsValid(L"abc"));
}

TEST(Validators, PasswordsAreCheckedDecodedAndOnlyInTheirStoredForm) {
    const CPWValidateControlRegExp validator(10000, L"s", L"k", L"", L"^.{4,}$");
    EXPECT_TRUE(validator.Validate(EncodeStringW(L"long enough")));
    EXPECT_FALSE(validator.Validate(EncodeStringW(L"abc")));
    EXPECT_TRUE(validator.Validate(EncodeStringW(L"€§°´")));  // four characters, not bytes
    const std::wstring stored = EncodeStringW(L"long enough");
    ASSERT_EQ(stored.size(), 100u);
    // One character short: refused without being decoded, though the
    // pattern would take the text itself.
    EXPECT_FALSE(validator.Validate(stored.substr(0, 99)));
    EXPECT_FALSE(validator.Validate(L"typed in the clear"));
}

struct FixedCase {
    const char* validator;
    std::function<std::unique_ptr<CValidate>()> make;
    const wchar_t* text;
    bool valid;
};

template <class T, class... Args>
std::function<std::unique_ptr<CValidate>()> Make(Args... args) {
    return [=] { return std::unique_ptr<CValidate>(new T(args...)); };
}

TEST(Validators, FixedValidatorsTable) {
    const FixedCase cases[] = {
        {"url", Make<CUrlValidate>(), L"http://server.example.org", true},
        {"url", Make<CUrlValidate>(), L"HTTPS://10.0.0.1:8443", true},
        {"url", Make<CUrlValidate>(), L"http://server:7010", true},
        {"url", Make<CUrlValidate>(), L"http://server/path", false},
        {"url", Make<CUrlValidate>(), L"ftp://server", false},
        {"url", Make<CUrlValidate>(), L"", false},
        {"email", Make<CEmailValidate>(), L"admin@mail.example.org", true},
        {"email", Make<CEmailValidate>(), L"admin@example", false},
        {"email", Make<CEmailValidate>(), L"admin@example.ORG", false},
        {"host", Make<CHostnameValidate>(), L"pc-7.example_lab.org", true},
        {"host", Make<CHostnameValidate>(), L"pc 7", false},
        {"host", Make<CHostnameValidate>(), L"", false},
        {"host, empty allowed", Make<CHostnameValidate>(true), L"", true},
        {"host, empty allowed", Make<CHostnameValidate>(true), L"a..b", false},
        {"file", Make<CFileValidate>(), L"logs/report.html", true},
        {"file", Make<CFileValidate>(), L"Preis€§.txt", true},
        {"file", Make<CFileValidate>(), L"dir\\sub\\a°b.log", true},
        {"file", Make<CFileValidate>(), L"noextension", false},
        {"file", Make<CFileValidate>(), L"a.toolong", false},
        {"file", Make<CFileValidate>(), L"with space.txt", false},
        {"relative program", Make<CRelpathExeValidate>(), L"bin\\setup.EXE", true},
        {"relative program", Make<CRelpathExeValidate>(), L"bin/€uro§.exe", true},
        {"relative program", Make<CRelpathExeValidate>(), L"C:\\bin\\setup.exe", false},
        {"relative program", Make<CRelpathExeValidate>(), L"setup.com", false},
        {"program", Make<CExeValidate>(), L"C:\\tools\\setup.exe", true},
        {"program", Make<CExeValidate>(), L"tools/setup.exe", true},
        {"program", Make<CExeValidate>(), L"C:\\tools\\setup.bat", false},
        {"program", Make<CExeValidate>(), L"CD:\\setup.exe", false},
        {"program", Make<CExeValidate>(), L"Program Files/setup.exe", false},
        {"file in one-character directories", Make<CFileValidate>(), L"a/b/c.txt", true},
        {"path", Make<CPathValidate>(), L"a/b/", true},
        {"directory with drive", Make<CDirValidate>(false, true), L"C:\\temp\\", true},
        {"directory", Make<CDirValidate>(), L"temp/€/", true},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(c.make()->IsValid(c.text), c.valid) << c.validator << ": " << WideToUtf8(c.text);
}

TEST(Validators, EveryMessageTheyUseHasAText) {
    LoadTestCatalogue();
    for (uint32_t id : ConfigSheetMessageIds())
        EXPECT_FALSE(FormatText(id).empty() && FormatText(id, {L"1", L"2", L"3"}).empty()) << "no text for " << id;
}

}  // namespace
