#include "IConsoleServices.h"

#include "corlibw/CKvLogger.h"

#include <atomic>

namespace {

std::atomic<IConsoleServices*> g_services{nullptr};

}  // namespace

void SetConsoleServices(IConsoleServices* services) { g_services = services; }

IConsoleServices* GetConsoleServices() { return g_services; }

int ShowMessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) {
    if (IConsoleServices* services = g_services) return services->MessageBox(owner, text, caption, flags);
    KVLOG(KvLogInfo, L"Message box without a window: " << caption << L": " << text);
    return 1;
}
