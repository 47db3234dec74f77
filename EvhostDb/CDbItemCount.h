#pragma once
// One group of a count: the value grouped by and how many events have it.

#include <cstdint>
#include <string>

struct CDbItemCount {
    std::wstring item;
    uint32_t count = 0;

    bool operator==(const CDbItemCount&) const = default;
};
