// The browser that every network manager asks.
#include "jobs/INetworkBrowser.h"

#include "service/CSambaNetworkBrowser.h"

#include <mutex>

namespace {

std::mutex g_browserMutex;
INetworkBrowser* g_browser = nullptr;

}  // namespace

INetworkBrowser& GetNetworkBrowser() {
    static CSambaNetworkBrowser samba;
    std::lock_guard<std::mutex> lock(g_browserMutex);
    return g_browser ? *g_browser : samba;
}

void SetNetworkBrowser(INetworkBrowser* browser) {
    std::lock_guard<std::mutex> lock(g_browserMutex);
    g_browser = browser;
}
