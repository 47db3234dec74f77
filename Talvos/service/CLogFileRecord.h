#pragma once
// One log file offered to the console (the fields of the wire record
// LogFile): its title, full path, size, modification time (seconds since
// 1970) and the product it belongs to (0 for the server's files).

#include <cstdint>
#include <string>

struct CLogFileRecord {
    std::wstring owner;
    std::wstring name;
    uint32_t size = 0;
    int32_t date = 0;
    uint32_t productid = 0;
};
