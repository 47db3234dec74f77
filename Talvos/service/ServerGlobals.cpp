#include "service/ServerGlobals.h"

#include <atomic>

// Atomics cost nothing on this platform and make the reads of other threads
// well defined; no lock is taken anywhere.
namespace {
std::atomic<CSoftwareRepository*> g_softwareRepository{nullptr};
std::atomic<CServerServiceConfig*> g_serverConfig{nullptr};
std::atomic<CKvSessionManager*> g_sessionManager{nullptr};
std::atomic<CNodeContainer*> g_nodeContainer{nullptr};
std::atomic<CJobExecutor*> g_jobExecutor{nullptr};
std::atomic<bool> g_nodesModified{false};
std::atomic<bool> g_shuttingDown{false};
}  // namespace

void SetSoftwareRepository(CSoftwareRepository* repository) { g_softwareRepository = repository; }
CSoftwareRepository* GetSoftwareRepository() { return g_softwareRepository; }

void SetServerConfig(CServerServiceConfig* config) { g_serverConfig = config; }
CServerServiceConfig* GetServerConfig() { return g_serverConfig; }

void SetSessionManager(CKvSessionManager* manager) { g_sessionManager = manager; }
CKvSessionManager* GetSessionManager() { return g_sessionManager; }

void SetNodeContainer(CNodeContainer* container) { g_nodeContainer = container; }
CNodeContainer* GetNodeContainer() { return g_nodeContainer; }

void SetJobExecutor(CJobExecutor* executor) { g_jobExecutor = executor; }
CJobExecutor* GetJobExecutor() { return g_jobExecutor; }

void SetNodesModified() { g_nodesModified = true; }

bool TestAndClearNodesModified() {
    // exchange makes test and clear one step, so a change made between a
    // separate test and clear cannot be lost.
    return g_nodesModified.exchange(false);
}

void SetServerShuttingDown() { g_shuttingDown = true; }
void ClearServerShuttingDown() { g_shuttingDown = false; }
bool IsServerShuttingDown() { return g_shuttingDown; }
