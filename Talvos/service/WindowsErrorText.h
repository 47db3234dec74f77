#pragma once
// The system's text of a Windows error code, for the codes that the remote
// administration of Windows computers (shares, service control) reports.
// The server runs on Linux, whose error texts belong to errno numbers; these
// codes are Windows' own, so their texts are kept here.

#include <cstdint>
#include <string>

// The text without a trailing period's line end; "Error <code>." for a code
// not in the table, empty for 0.
std::wstring GetWindowsErrorText(uint32_t code);
