#include "nodes/IServerTaskSource.h"

#include <atomic>

namespace {

std::atomic<IServerTaskSource*> g_registered{nullptr};

}  // namespace

void SetServerTaskSource(IServerTaskSource* value) { g_registered.store(value); }

IServerTaskSource* GetServerTaskSource() { return g_registered.load(); }
