#pragma once
// The start of the plug-in in its host program: inside the server the
// configuration-page library is never started (the server shows no
// dialogs and has no display); in every other host it is started once.

#include <string>

// Whether a program path names the server: its file name without extension
// is "talvos", compared without regard to case.
bool IsServerProgramPath(const std::string& programPath);

// The host program's path (/proc/self/exe); empty when it cannot be read.
std::string HostProgramPath();

// Starts the page library once unless the host is the server; true when
// it was started (now or before).
bool StartAgentSetupPlug();
