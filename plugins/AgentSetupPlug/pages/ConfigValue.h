#pragma once
// A value of the configuration without adding the key: empty when absent.

#include "DataTypes/CPluginConfigData.h"

#include <string>

inline std::wstring ConfigValue(const CPluginConfigData& configuration, const std::wstring& section,
                                const std::wstring& key) {
    auto s = configuration.find(section);
    if (s == configuration.end()) return {};
    auto k = s->second.find(key);
    return k == s->second.end() ? std::wstring() : k->second;
}
