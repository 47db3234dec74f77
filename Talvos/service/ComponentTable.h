#pragma once
// The component table (the system's programs by number) and the process-wide
// message table of the server.

#include <cstdint>
#include <string>

class CKvLocalizer;

// Numbers of the component table.
constexpr int32_t KV_COMPONENT_SERVER = 0;
constexpr int32_t KV_COMPONENT_EVHOST = 1;
constexpr int32_t KV_COMPONENT_UPDATE_MIRROR = 2;
constexpr int32_t KV_COMPONENT_AGENT = 3;
constexpr int32_t KV_COMPONENT_REMOTE_INSTALLER = 5;
constexpr int32_t KV_COMPONENT_FRONTEND = 8;
constexpr int32_t KV_COMPONENT_ALERT_MANAGER = 9;

// The display name of a component ("Orlani Dxr Server" for 0); "Unknown"
// for a number that the table does not hold.
std::wstring GetComponentDisplayName(int32_t number);

// The program file of a component as the system names it ("talvos.exe" for
// 0, "evhost.exe", "gux.exe", "agent.exe"); "Unknown" for any other number.
// The name is in the system's form; CLibrary::MapModulePath gives the file
// of this platform.
std::wstring GetComponentProgramFileName(int32_t number);

// The process-wide message table object: it exists from the start of the
// process and is filled from the message file during start-up.
CKvLocalizer& GetLocalizer();

// The message localizer that the server formats its messages with: none
// until the start-up has checked and loaded the message file and set it;
// then it stays set for the life of the process.
void SetMessageLocalizer(CKvLocalizer* localizer);
CKvLocalizer* GetMessageLocalizer();
