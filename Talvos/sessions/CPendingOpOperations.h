/*
 * Declares the handlers that the SOAP layer reaches through WireHandlers. The virtual base lets
 * this class be combined with others derived the same way, such as CReportOperations, in one
 * object with a single WireHandlers part.
 */
#pragma once
// The console operations on pending operations and the log files of computers.

#include "WireHandlers.h"

class CPendingOpOperations : public virtual WireHandlers {
public:
    ~CPendingOpOperations() override = default;

    int GetAllPendingOps(struct soap* soap, unsigned int ulNodeID, CSoapServerPendingOpDatasResponse& result) override;
    int DeletePendingOp(struct soap* soap, unsigned int ulNodeID, unsigned int ulPendingOpID,
                        struct empty* out) override;
    int GetComputerNodeLogFile(struct soap* soap, unsigned int ulNodeID,
                               struct GetComputerNodeLogFileResponse& result) override;
    int GetLogFilesList(struct soap* soap, unsigned int ulNodeID, LogFileArrayResponse& result) override;
};
