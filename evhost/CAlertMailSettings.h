#pragma once
// How the alerter mails: the SMTP server and sender of section
// "communication" (shared with the management server) and the recipient of
// section "evhost.general".

#include <string>

struct CAlertMailSettings {
    std::wstring server;  // host or address, optionally ":port"
    std::wstring from;    // sender address
    std::wstring to;      // recipient address
    bool loginRequired = false;
    std::wstring login;
    std::wstring password;  // plain; never logged
};
