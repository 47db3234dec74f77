#include "nodes/IComputerJobs.h"

#include <atomic>

namespace {

std::atomic<IComputerJobs*> g_registered{nullptr};

}  // namespace

void SetComputerJobs(IComputerJobs* value) { g_registered.store(value); }

IComputerJobs* GetComputerJobs() { return g_registered.load(); }
