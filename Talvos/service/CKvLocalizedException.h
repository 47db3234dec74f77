#pragma once
// The exception that the server's operations throw. Its text is a message of
// the message table in the language-independent form, so that a console or a
// log reader can show it in its own language; it names the component that
// failed (a display name of the component table) and can be filled from a
// failed SOAP call.
//
// The usual throw site:
//     CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
//     e.ReportPortable(7115, path);
//     throw e;
// ReportPortable formats the language-independent text and hands it to
// OnMessage, which makes it the exception's text.

#include "corlibw/Exception.h"
#include "service/CKvMessage.h"

#include <cstdint>
#include <string>

struct soap;

class CKvLocalizedException : public Exception, public CKvMessage {
public:
    // The message part is bound to the exception localizer current now;
    // sourceFile may be null (empty), line -1 for none. The text starts empty.
    CKvLocalizedException(const std::wstring& component, int32_t code, const wchar_t* sourceFile, int32_t line);
    CKvLocalizedException(const CKvLocalizedException&) = default;
    CKvLocalizedException& operator=(const CKvLocalizedException&) = default;
    ~CKvLocalizedException() override;

    // Replaces the exception's text.
    void OnMessage(const std::wstring& text) override;
    // Replaces the exception's text; a text that is not empty is also logged
    // at level trace as "Exception:" followed by the text.
    void Log(const std::wstring& text);
    // The text, prefixed with the component and ": " unless the component is
    // the server itself.
    std::wstring GetDisplayText() const override;
    // Fills the exception from a failed client call of the SOAP context: the
    // fault string (else the fault detail), trimmed, with " [errno]" when the
    // context holds a system error number; the code becomes the context's
    // error; the component gets " (" endpoint ")" appended, the given endpoint
    // or else the context's own.
    void AssignSoapFault(struct soap* soap, const char* endpoint);

    std::wstring sourceFile;
    int32_t line;
    std::wstring component;

private:
    void SetText(const std::wstring& text);
};

// The localizer that every CKvLocalizedException formats with; null until
// start-up sets it (then the exceptions' texts are empty). Set once during
// start-up, before the worker threads run.
void SetExceptionLocalizer(CKvLocalizer* localizer);
CKvLocalizer* GetExceptionLocalizer();
