#include "service/IReportLibraries.h"

#include <atomic>

namespace {

std::atomic<IReportLibraries*> g_registered{nullptr};

}  // namespace

void SetReportLibraries(IReportLibraries* libraries) { g_registered.store(libraries); }

IReportLibraries* GetReportLibraries() { return g_registered.load(); }
