#pragma once
// The one entry of libTalvo.so that the host looks up with dlsym: it loads
// the console's message catalogue from the installation directory, takes
// the host's services and makes the snap-in object (released by the host
// with Release). Null with a reason in error when the catalogue is missing
// or malformed.

#include "IConsoleServices.h"
#include "mmc/IComponentData.h"

#include <cstddef>

inline constexpr const char* kTalvoSnapInEntry = "TalvoCreateSnapIn";
// The root's connect command, which the host runs at start.
inline constexpr long kTalvoConnectCommand = 32771;

using TalvoCreateSnapInFunction = IComponentData* (*)(IConsoleServices* services, const char* installDir, char* error,
                                                      size_t errorSize);

extern "C" IComponentData* TalvoCreateSnapIn(IConsoleServices* services, const char* installDir, char* error,
                                             size_t errorSize);
