#pragma once
// A message while it is formatted: its id and its parameter texts, parameter
// 1 first.

#include <cstdint>
#include <string>
#include <vector>

struct CKvMessageRecord {
    uint32_t id = 0;
    std::vector<std::wstring> params;
};
