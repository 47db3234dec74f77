#include "service/CSslService.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"
#include "service/SOAPServerConfig.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "Namespaces.h"

#include <memory>
#include <vector>

namespace {

const wchar_t kNotEnoughParameters[] =
    L"Checking SSL connection with new certificate files failed: Not enough parameters to perform certificate "
    L"check!";

// A character that the text does not hold, from the private-use area.
wchar_t UnusedCharacter(const std::wstring& text) {
    for (wchar_t c = 0xE000; c < 0xF8FF; ++c) {
        if (text.find(c) == std::wstring::npos) return c;
    }
    return 0xF8FF;
}

}  // namespace

CSslService::CSslService(const wchar_t* serviceName, const wchar_t* displayName, const wchar_t* description,
                         const wchar_t* dependencies)
    : CNTService(serviceName, displayName, description, dependencies) {}

CSslService::~CSslService() = default;

bool CSslService::SplitOption(const wchar_t* argument, std::wstring& name, std::wstring& value) {
    if (!argument) return false;
    std::vector<std::wstring> pieces;
    TokenizeString(pieces, argument, L"=", true, true);
    if (pieces.size() != 2) return false;
    name = getLower(pieces[0]);
    value = pieces[1];
    return true;
}

std::vector<std::wstring> CSslService::SplitCertificateCheck(const std::wstring& value) {
    const wchar_t hash = UnusedCharacter(value);
    std::wstring text = value;
    string_replace(text, L"##", std::wstring(1, hash));
    std::vector<std::wstring> pieces;
    TokenizeString(pieces, text, L"#", true, true);
    for (std::wstring& piece : pieces) string_replace(piece, std::wstring(1, hash), L"#");
    return pieces;
}

bool CSslService::HandleCommands(int argc, const wchar_t* const* argv) {
    bool handled = CNTService::HandleCommands(argc, argv);
    bool save = false;
    SOAPServerConfig& config = GetSslConfig();
    for (int i = 1; i < argc; ++i) {
        std::wstring name, value;
        if (!SplitOption(argv[i], name, value)) continue;
        if (name == L"--sslcertificate") {
            config.manual_set(L"soap", L"ssl_key_file", value);
            handled = save = true;
        } else if (name == L"--sslpassword") {
            config.manual_set(L"soap", L"ssl_passwd", value);
            handled = save = true;
        } else if (name == L"--checksslcert") {
            handled = true;
            KVLOG(KvLogTrace, L"Entered SSL Certificate Check!");
            const std::vector<std::wstring> pieces = SplitCertificateCheck(value);
            // Nothing was checked: that is a failure of the run, not a success.
            if (pieces.size() != 2) throw Exception(kNotEnoughParameters, -1);
            CheckSslCertificate(pieces[0], pieces[1]);
        }
    }
    if (save) config.saveToFile();
    return handled;
}

void CSslService::CheckSslCertificate(const std::wstring& keyFile, const std::wstring& encodedPassword) {
    std::unique_ptr<struct soap, void (*)(struct soap*)> context(KvSoapNewContext(SoapContextRole::Server),
                                                                 KvSoapFreeContext);
    if (!context) throw Exception(L"Checking SSL connection with new certificate files failed: out of memory", -1);
    soap_set_namespaces(context.get(), server_namespaces);
    std::string password = DecodeStringA(WideToAnsi(encodedPassword));
    try {
        SetupSSLServer(context.get(), WideToAnsi(keyFile), password, std::string(), false);
    } catch (const Exception& e) {
        std::fill(password.begin(), password.end(), '\0');
        throw Exception(L"Checking SSL connection with new certificate files failed:" + e.text(), -1);
    }
    std::fill(password.begin(), password.end(), '\0');
}
