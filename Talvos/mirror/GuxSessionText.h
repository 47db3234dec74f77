#pragma once
// The texts by which a console's mirror requests name their session and the
// stored list of mirror connections:
//
//   session text  "VekSessionID=<console session>;GuxUriSync=<url>;GuxUriAsync=<url>",
//                 after the opening request with one more leading piece, a
//                 decimal number, in front;
//   "GuxGui.ini"  one section "ServerName=<host>" per mirror with "port",
//                 "port_async", "ssl_server_auth_enable",
//                 "ssl_server_auth_cn_check_enable" and, when set, an encoded
//                 "login_password"; the section "VEKUserParam" only on the way
//                 to a console, never stored.

#include "mirror/GuxServerEntry.h"

#include "corlibw/BasicConfig.h"

#include <cstdint>
#include <string>
#include <vector>

struct soap;

std::wstring FormatGuxSessionText(uint32_t sessionNumber, const std::wstring& syncUrl, const std::wstring& asyncUrl);

// Reads the pieces the caller asks for (a null out is not needed). A needed
// piece that is missing, or a number that does not fit 32 bits, throws 7718
// with the whole text. The later of two pieces with one key wins.
void ParseGuxSessionText(const std::wstring& text, uint32_t* sessionNumber, int32_t* leadingNumber,
                         std::wstring* syncUrl, std::wstring* asyncUrl);

// The session text a request carries as its header's userData; 7716 "-1"
// without a header or userData.
std::wstring GetGuxSessionText(struct soap* soap);

void RemoveVekUserParamSection(BasicConfig& config);

// Whether a section of the stored settings describes a mirror: its name
// begins with "ServerName=" in any case (the store compares names without
// regard to case, and settings from a console arrive in lower case).
bool IsGuxServerSection(const std::wstring& sectionName);

void ReadGuxServerConfig(std::vector<GuxServerEntry>& entries, const BasicConfig& config);
void WriteGuxServerConfig(const std::vector<GuxServerEntry>& entries, BasicConfig& config);
void AddGuxServerEntry(std::vector<GuxServerEntry>& entries, const std::wstring& serverName, int32_t port,
                       int32_t asyncPort, bool serverAuthentication, bool commonNameCheck,
                       const std::wstring& password);

// The mirror's data directory: the registry's "GuxDataPath" of
// "Software\ORLANI\Gux Server", else the server program's directory. Read
// once.
std::wstring GetGuxDataPath();
