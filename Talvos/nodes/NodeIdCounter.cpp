#include "nodes/NodeIdCounter.h"

#include "corlibw/CriticalSection.h"

namespace {

CriticalSection& CounterLock() {
    static CriticalSection lock;
    return lock;
}

uint32_t g_nextNodeId = FIRST_NODE_ID;

}  // namespace

uint32_t TakeNextNodeId() {
    CriticalSectionLock hold(CounterLock());
    return g_nextNodeId++;
}

void RaiseNodeIdCounter(uint32_t id) {
    if (id == NODE_ID_NONE) return;  // no node: there is no id above it to hand out
    CriticalSectionLock hold(CounterLock());
    if (g_nextNodeId <= id) g_nextNodeId = id + 1;
}

uint32_t PeekNextNodeId() {
    CriticalSectionLock hold(CounterLock());
    return g_nextNodeId;
}
