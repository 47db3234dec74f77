#pragma once
// The server's loading of the archive library (shared/KvPackClient).

#include "KvPackClient/KvPackLibrary.h"

#include <string>

// LoadKvPackLibrary; a failure throws CKvLocalizedException of the server
// with message 1013 naming the path.
void LoadKvPackLibraryOrThrow(const std::wstring& path);
