#pragma once
// One event source as the table Actors keeps it: a program (usually an
// agent) that registered with the event manager. Fields follow the wire's
// EntityInfo; 32-bit numbers are kept bit for bit.

#include <cstdint>
#include <string>
#include <vector>

struct CDbActor {
    uint32_t id = 0;                   // Actor_ID
    uint32_t type = 0;                 // Actor_Type
    std::wstring name;                 // Actor_Name
    std::wstring version;              // Actor_Version
    std::wstring displayName;          // Display_Name
    std::wstring guid;                 // Unique_Name
    std::vector<uint32_t> productIds;  // Installed_Products, stored as "1,2,3"
    std::wstring host;                 // Computer_Name
    std::wstring ip;                   // IP_Address
    uint32_t port = 0;                 // IP_Port
    uint32_t osId = 0;                 // OS_Type
    std::wstring osName;               // OS_Name
    uint32_t connectTime = 0;          // Connect_Time

    bool operator==(const CDbActor&) const = default;
};
