/*
 * Runs the update of one software package; a run in which the updater changed no files ends in
 * FAILURE.
 */
#include "scheduler/CServerSoftwarePackageUpdateTask.h"

#include "scheduler/IServerMaintenance.h"

bool CServerSoftwarePackageUpdateTask::Work(const ServerTaskData& record) {
    IServerMaintenance& maintenance = Maintenance();
    if (!maintenance.UpdateSoftwarePackage(record.TaskSoftwareID)) return false;
    maintenance.TakeOverPackage(record.TaskSoftwareID);
    return true;
}
