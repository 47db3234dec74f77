#pragma once
// The operating-system probe over SSH: "uname" run on the target as the
// login, through the same programs and host-key rules as the SSH installer.

#include "service/CIpAddress.h"

#include <string>

class CServerServiceConfig;

// True with the trimmed, bounded standard output when the program ended in
// time with exit code 0 and an empty error output.
bool RunUnameOverSsh(const CServerServiceConfig& config, const CIpAddress& address, const std::wstring& login,
                     const std::wstring& credential, std::wstring& output);
