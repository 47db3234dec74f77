#pragma once
// The DIME streaming callbacks under the names the server's file transfers
// use. They are the SOAP runtime additions' own hooks (soapruntime/DimeStreams.h):
//     soap->fdimewriteopen = FileDimeWriteOpen;
//     soap->fdimewrite = FileDimeWrite;
//     soap->fdimewriteclose = FileDimeWriteClose;

#include "soapruntime/DimeStreams.h"

inline constexpr auto& FileDimeReadOpen = DimeReadOpen;
inline constexpr auto& FileDimeRead = DimeRead;
inline constexpr auto& FileDimeReadClose = DimeReadClose;
inline constexpr auto& FileDimeWriteOpen = DimeWriteOpen;
inline constexpr auto& FileDimeWrite = DimeWrite;
inline constexpr auto& FileDimeWriteClose = DimeWriteClose;
