#pragma once
// The service frame of the server's SOAP programs: the service verbs of
// CNTService plus the SSL options of the command line, which write the SSL
// settings into the configuration and exit:
//   --sslcertificate=file        soap/ssl_key_file
//   --sslpassword=password       soap/ssl_passwd (the password's encoded form)
//   --checksslcert=file#password checks that the key file and the encoded
//                                password can serve SSL ("##" stands for "#")
// Option names compare without case; values keep theirs.

#include "corlibw/CNTService.h"

#include <string>
#include <vector>

class SOAPServerConfig;

class CSslService : public CNTService {
public:
    CSslService(const wchar_t* serviceName, const wchar_t* displayName, const wchar_t* description,
                const wchar_t* dependencies);
    ~CSslService() override;

    // The frame's verbs, then the SSL options; the configuration is saved
    // when an option changed it. True when an option of this level or below
    // was recognised. A failed or incomplete --checksslcert throws Exception
    // (code -1).
    bool HandleCommands(int argc, const wchar_t* const* argv) override;

    // Sets a scratch SOAP context up for SSL with the key file and the
    // decoded password. Throws Exception (code -1) with the reason when the
    // key or certificate cannot be used.
    virtual void CheckSslCertificate(const std::wstring& keyFile, const std::wstring& encodedPassword);

    virtual SOAPServerConfig& GetSslConfig() = 0;

    // Splits one argument "name=value" (quotes respected, so a quoted value
    // may hold "=" and loses its quotes); the name comes back in lower case.
    // False unless the argument gives exactly two non-empty pieces.
    static bool SplitOption(const wchar_t* argument, std::wstring& name, std::wstring& value);
    // Splits the value of --checksslcert at single "#"; "##" stands for a
    // literal "#" (quotes respected, empty pieces dropped).
    static std::vector<std::wstring> SplitCertificateCheck(const std::wstring& value);
};
