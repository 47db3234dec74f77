#include "scheduler/CServerUpdateTask.h"

#include "scheduler/IServerMaintenance.h"

#include "nodes/NodeTreeMessages.h"

#include <mutex>
#include <set>

namespace {

constexpr uint32_t kServerUpdateAvailable = 7315;
constexpr uint32_t kServerComponent = 0;

std::mutex g_notifiedMutex;
std::set<uint32_t> g_notified;

}  // namespace

bool CServerUpdateTask::MarkNotified(uint32_t component) {
    std::lock_guard<std::mutex> lock(g_notifiedMutex);
    return g_notified.insert(component).second;
}

void CServerUpdateTask::ResetNotified() {
    std::lock_guard<std::mutex> lock(g_notifiedMutex);
    g_notified.clear();
}

bool CServerUpdateTask::Work(const ServerTaskData&) {
    IServerMaintenance& maintenance = Maintenance();
    if (maintenance.CheckForServerUpdate() && MarkNotified(kServerComponent))
        maintenance.PostUpdateNotification(NodeMessagePortable(kServerUpdateAvailable));
    return true;
}
