#pragma once
// The server's central objects, reachable from every thread. The start-up
// sets them (before any listener runs); afterwards they are only read, so no
// lock guards them. Nothing resets them: they stay valid until the session
// manager is destroyed at the end of the service body.

class CSoftwareRepository;
class CServerServiceConfig;
class CKvSessionManager;
class CNodeContainer;
class CJobExecutor;

void SetSoftwareRepository(CSoftwareRepository* repository);
CSoftwareRepository* GetSoftwareRepository();

void SetServerConfig(CServerServiceConfig* config);
CServerServiceConfig* GetServerConfig();

void SetSessionManager(CKvSessionManager* manager);
CKvSessionManager* GetSessionManager();

void SetNodeContainer(CNodeContainer* container);
CNodeContainer* GetNodeContainer();

void SetJobExecutor(CJobExecutor* executor);
CJobExecutor* GetJobExecutor();

// The node tree changed since the last save (set by node changes, tested and
// cleared by the interval saver).
void SetNodesModified();
// False when the flag is clear; otherwise clears it and gives true. A change
// that sets the flag again afterwards is seen by the next test.
bool TestAndClearNodesModified();

// The server's shutdown has begun; stays set until the session manager
// starts again (a process that runs one server after another, as tests do).
void SetServerShuttingDown();
void ClearServerShuttingDown();
bool IsServerShuttingDown();
