#include "nodes/ISoftwareRepositoryQueries.h"

#include <atomic>

namespace {

std::atomic<ISoftwareRepositoryQueries*> g_registered{nullptr};

}  // namespace

void SetSoftwareRepositoryQueries(ISoftwareRepositoryQueries* value) { g_registered.store(value); }

ISoftwareRepositoryQueries* GetSoftwareRepositoryQueries() { return g_registered.load(); }
