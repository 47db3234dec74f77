#pragma once
// One event as the table Events keeps it. Fields follow the wire's
// RepEntEvent; the reporting party's module (the wire's actor-name) is kept
// as Module_Name, the source that sent the event as Actor_ID.

#include <array>
#include <cstdint>
#include <string>

struct CDbEvent {
    // The database's own number of the stored event (Event_ID): given by the
    // database when the event is written (a value set by the writer is not
    // used) and the number by which the event is deleted.
    uint32_t eventId = 0;
    uint32_t actorId = 0;                // Actor_ID: the source that sent the event
    uint32_t productId = 0;              // Product_ID
    std::wstring productName;            // Product_Name
    std::wstring moduleName;             // Module_Name (the wire's actor-name)
    uint32_t attribute = 0;              // Event_Attribute (RepAttribute bits)
    uint32_t level = 0;                  // Event_Level (RepLevel)
    uint32_t type = 0;                   // Event_Type
    uint32_t subtype = 0;                // Event_Subtype
    int32_t issueTime = 0;               // Issue_Time: seconds since 1970 (UTC)
    std::wstring msg;                    // Msg
    uint32_t msgIndex = 0;               // Msg_Index
    std::array<std::wstring, 8> params;  // P1 .. P8

    bool operator==(const CDbEvent&) const = default;
};
