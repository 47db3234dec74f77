#include "nodes/IUpdateMirrorSettings.h"

#include <atomic>

namespace {

std::atomic<IUpdateMirrorSettings*> g_registered{nullptr};

}  // namespace

void SetUpdateMirrorSettings(IUpdateMirrorSettings* value) { g_registered.store(value); }

IUpdateMirrorSettings* GetUpdateMirrorSettings() { return g_registered.load(); }
