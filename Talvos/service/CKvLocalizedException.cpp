#include "service/CKvLocalizedException.h"

#include "service/ComponentTable.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <stdsoap2.h>

#include <atomic>

namespace {

// Written once during start-up, read by every thread afterwards.
std::atomic<CKvLocalizer*> g_exceptionLocalizer{nullptr};

}  // namespace

void SetExceptionLocalizer(CKvLocalizer* localizer) { g_exceptionLocalizer.store(localizer); }

CKvLocalizer* GetExceptionLocalizer() { return g_exceptionLocalizer.load(); }

CKvLocalizedException::CKvLocalizedException(const std::wstring& component, int32_t code, const wchar_t* sourceFile,
                                             int32_t line)
    : Exception(std::wstring(), code),
      CKvMessage(GetExceptionLocalizer()),
      sourceFile(sourceFile ? sourceFile : L""),
      line(line),
      component(component) {}

CKvLocalizedException::~CKvLocalizedException() = default;

void CKvLocalizedException::SetText(const std::wstring& text) {
    static_cast<Exception&>(*this) = Exception(text, code());
}

void CKvLocalizedException::OnMessage(const std::wstring& text) { SetText(text); }

void CKvLocalizedException::Log(const std::wstring& text) {
    SetText(text);
    CKvLogger& logger = CKvLogger::instance();
    if (!text.empty() && logger.isEnabledFor(KvLogTrace)) logger.log(KvLogTrace, L"Exception:" + text);
}

std::wstring CKvLocalizedException::GetDisplayText() const {
    if (component == GetComponentDisplayName(KV_COMPONENT_SERVER)) return text();
    return component + L": " + text();
}

void CKvLocalizedException::AssignSoapFault(struct soap* soap, const char* endpoint) {
    if (!soap) return;
    std::wstring suffix;
    if (soap->errnum != 0) suffix = L" [" + Num2Str(soap->errnum) + L"]";

    const char** faultString = soap_faultstring(soap);
    const char** faultDetail = soap_faultdetail(soap);
    const char* fault = nullptr;
    if (faultString && *faultString)
        fault = *faultString;
    else if (faultDetail && *faultDetail)
        fault = *faultDetail;
    if (fault) Log(get_trim(Utf8ToWide(fault), TRIM_BOTH) + suffix);

    static_cast<Exception&>(*this) = Exception(text(), soap->error);

    const char* where = endpoint ? endpoint : soap->endpoint;
    component += L" (" + AnsiToWide(where ? where : "") + L")";
}
