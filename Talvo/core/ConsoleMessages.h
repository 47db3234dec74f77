#pragma once
// The console's message catalogue: texts by numeric id from the console's
// language file (the message-table format of corlibw's CKvMsgTable), and
// the rendering of the server's portable message texts with them.

#include "KvCommon/CKvLocalizer.h"

#include <cstdint>
#include <string>
#include <vector>

// The file name of the catalogue in the console's installation directory.
inline constexpr const wchar_t* kConsoleMessageFile = L"talvo-messages.txt";

// Loads the catalogue, replacing what was loaded. False with the reason in
// error when the file cannot be read or is not a message table.
bool LoadConsoleMessages(const std::wstring& path, std::wstring& error);

// The catalogue object: FormatText(id, ...) gives the text with its
// parameters, empty for an unknown id.
CKvMessage& GetKvMessage();
CKvLocalizer& GetKvLocalizer();

// The text of a message (empty when the catalogue lacks it), with up to
// four parameters.
std::wstring FormatText(uint32_t id);
std::wstring FormatText(uint32_t id, const std::vector<std::wstring>& parameters);

// A text as the console shows it: the server's portable form
// ("<text>";[<id>],%1="<p1>"...) rendered with the catalogue when it knows
// the id, else its quoted text; any other text
// unchanged (the catalogue holds one language).
std::wstring TranslateText(const std::wstring& text);

// The ids the console's code uses, for the check that the catalogue has a
// text for each.
const std::vector<uint32_t>& ConsoleMessageIds();
