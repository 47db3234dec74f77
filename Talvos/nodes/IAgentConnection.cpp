#include "nodes/IAgentConnection.h"

#include <atomic>

namespace {

std::atomic<IAgentConnectionFactory*> g_registered{nullptr};

}  // namespace

bool IAgentConnection::GetLogFilesList(std::vector<CLogFileRecord>&) { return false; }

void SetAgentConnectionFactory(IAgentConnectionFactory* value) { g_registered.store(value); }

IAgentConnectionFactory* GetAgentConnectionFactory() { return g_registered.load(); }
