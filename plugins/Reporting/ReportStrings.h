#pragma once
// The library's string table: report titles, descriptions and column titles
// (German), compiled into the library.

#include <string>

// The text of a string id, cut at 1024 characters; empty for an absent id.
std::wstring LoadText(unsigned id);
