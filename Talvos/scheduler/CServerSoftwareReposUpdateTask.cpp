/*
 * Runs the update of all packages as a server task and raises its failure log level to error.
 */
#include "scheduler/CServerSoftwareReposUpdateTask.h"

#include "scheduler/IServerMaintenance.h"

#include "corlibw/CKvLogger.h"

bool CServerSoftwareReposUpdateTask::Work(const ServerTaskData&) { return Maintenance().UpdateAllPackages(); }

int CServerSoftwareReposUpdateTask::FailureLevel() const { return KvLogError; }
