// The agent's event-queue file (EventQueue.xml): any bytes load or fail with
// an Exception; the events loaded are saved and load back alike.

#include "FuzzSupport.h"

#include "plugins/CEventQueuePersistence.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const kvfuzz::WorkDir& Work() {
    // Made at the first call and shared by all inputs of the process, so the two files in it are
    // written over each time.
    static kvfuzz::WorkDir work("fuzz-eventqueue");
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::WriteBytes(Work() / "EventQueue.xml", data, size);
    const std::wstring path = Utf8ToWide((Work() / "EventQueue.xml").string());
    std::vector<RepEntEvent> events;
    // Being refused is a proper outcome for arbitrary bytes, so only this first load is guarded.
    // From the save on, an exception leaves the function and counts as a failure, because events
    // that loaded must also save.
    try {
        CEventQueuePersistence(path, events).loadEventQueue();
    } catch (const Exception&) {
        return 0;
    }
    const std::wstring copy = Utf8ToWide((Work() / "copy.xml").string());
    CEventQueuePersistence(copy, events).saveEventQueue();
    std::vector<RepEntEvent> again;
    CEventQueuePersistence(copy, again).loadEventQueue();
    // The sizes are compared first, which keeps again[i] within range below. The loop stops at the
    // first event that differs.
    bool same = again.size() == events.size();
    for (size_t i = 0; same && i < events.size(); ++i)
        same = again[i].event_id == events[i].event_id && again[i].issue_time == events[i].issue_time &&
               again[i].p8 == events[i].p8;
    if (!same) {
        std::fprintf(stderr, "the saved events did not load back alike\n");
        std::abort();
    }
    return 0;
}
