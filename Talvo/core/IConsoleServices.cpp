/*
 * Routes message boxes to one of three places, tried in this order: the calling thread's innermost
 * CDeferredMessageBoxes, the host's services, or the log.
 */
#include "IConsoleServices.h"

#include "corlibw/CKvLogger.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<IConsoleServices*> g_services{nullptr};
// One per thread, so deferring on a worker leaves the boxes of other threads alone.
thread_local CDeferredMessageBoxes* t_deferred = nullptr;

}  // namespace

void SetConsoleServices(IConsoleServices* services) { g_services = services; }

IConsoleServices* GetConsoleServices() { return g_services; }

int ShowMessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) {
    if (t_deferred) {
        t_deferred->m_boxes.push_back({owner, text, caption, flags});
        return 1;
    }
    if (IConsoleServices* services = g_services) return services->MessageBox(owner, text, caption, flags);
    KVLOG(KvLogInfo, L"Message box without a window: " << caption << L": " << text);
    return 1;
}

// Nested objects form a chain through m_outer, so they must end in reverse order and on the thread
// that made them.
CDeferredMessageBoxes::CDeferredMessageBoxes() : m_outer(t_deferred) { t_deferred = this; }
CDeferredMessageBoxes::~CDeferredMessageBoxes() { t_deferred = m_outer; }

std::vector<CDeferredMessageBoxes::Box> CDeferredMessageBoxes::Take() { return std::exchange(m_boxes, {}); }

void CDeferredMessageBoxes::ShowAll(const std::vector<Box>& boxes) {
    // Goes through ShowMessageBox again, so a deferral still alive on this thread would keep the
    // boxes once more.
    for (const Box& box : boxes) ShowMessageBox(box.owner, box.text, box.caption, box.flags);
}
