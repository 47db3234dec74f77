#pragma once
// Between a BasicConfig store and an ini file (IniFile rules).

#include "corlibw/BasicConfig.h"

#include <string>

class IniFile;

// Replaces the store's content with the file's sections and keys in file
// order (a name that occurs twice counts once, its first value winning).
// False when the file does not exist or cannot be read; the store is then
// empty. The store's lock is held for the whole replacement.
bool IniFile2BasicConfig(const std::wstring& path, BasicConfig& config);
void IniFile2BasicConfig(const IniFile& ini, BasicConfig& config);

// Makes the file hold exactly the store's sections and keys: values that
// changed are rewritten, new ones added, sections and keys that the store
// lacks removed; comments, other lines and the file's encoding stay.
// A missing file is created (UTF-8). Throws Exception when the file cannot
// be read or written or a name or value cannot be stored in it.
void BasicConfig2IniFile(const BasicConfig& config, const std::wstring& path);
void BasicConfig2IniFile(const BasicConfig& config, IniFile& ini);
