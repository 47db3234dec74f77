#pragma once
// The update mirror's data directory: the registry value "GuxDataPath" of
// HKEY_LOCAL_MACHINE\Software\ORLANI\Gux Server, else the server's program
// directory. Read once, kept for the run.

#include <string>

std::wstring GetGuxDataPath();
