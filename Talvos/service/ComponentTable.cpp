#include "service/ComponentTable.h"

#include "service/CKvLocalizer.h"

#include <atomic>

std::wstring GetComponentDisplayName(int32_t number) {
    switch (number) {
    case KV_COMPONENT_SERVER: return L"Orlani Dxr Server";
    case KV_COMPONENT_EVHOST: return L"Orlani Dxr Event Manager";
    case KV_COMPONENT_UPDATE_MIRROR: return L"Orlani Pov";
    case KV_COMPONENT_AGENT: return L"Orlani Dxr Agent";
    case KV_COMPONENT_REMOTE_INSTALLER: return L"Orlani Dxr Remote Installer";
    case KV_COMPONENT_FRONTEND: return L"Orlani Dxr Frontend";
    case KV_COMPONENT_ALERT_MANAGER: return L"Orlani Dxr Alert Manager";
    default: return L"Unknown";
    }
}

std::wstring GetComponentProgramFileName(int32_t number) {
    switch (number) {
    case KV_COMPONENT_SERVER: return L"talvos.exe";
    case KV_COMPONENT_EVHOST: return L"evhost.exe";
    case KV_COMPONENT_UPDATE_MIRROR: return L"gux.exe";
    case KV_COMPONENT_AGENT: return L"agent.exe";
    default: return L"Unknown";
    }
}

CKvLocalizer& GetLocalizer() {
    // Never destroyed: log objects and exceptions refer to it until the very
    // end of the process.
    static CKvLocalizer* const localizer = new CKvLocalizer();
    return *localizer;
}

namespace {
std::atomic<CKvLocalizer*> g_messageLocalizer{nullptr};
}

void SetMessageLocalizer(CKvLocalizer* localizer) { g_messageLocalizer.store(localizer, std::memory_order_release); }

CKvLocalizer* GetMessageLocalizer() { return g_messageLocalizer.load(std::memory_order_acquire); }
