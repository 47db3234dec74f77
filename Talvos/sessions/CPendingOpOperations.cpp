/*
 * Answers the console's requests about queued operations and computer log files by handing them to
 * the session that belongs to the SOAP connection. A handler looks that session up first and, when
 * there is none, returns SOAP_OK with the reply as it came. Lists are gathered in local vectors
 * and then converted to wire records, while a log's content travels as an attachment.
 */
#include "sessions/CPendingOpOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/WireConversions.h"

#include "service/CLogFileRecord.h"

#include <string>
#include <vector>

int CPendingOpOperations::GetAllPendingOps(struct soap* soap, unsigned int ulNodeID,
                                           CSoapServerPendingOpDatasResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<PendingOperationRecord> operations;
    session->GetAllPendingOps(ulNodeID, operations);
    // The count -1 asks gSOAP for a single object instead of an array. The soap context owns it,
    // so it must not be deleted here.
    result.return_.array = soap_new_std__vectorTemplateOfCSoapServerPendingOpData(soap, -1);
    if (!result.return_.array) return SOAP_EOM;
    ServerPendingOpDataListToWire(operations, result.return_);
    return SOAP_OK;
}

int CPendingOpOperations::DeletePendingOp(struct soap* soap, unsigned int ulNodeID, unsigned int ulPendingOpID,
                                          struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    // Both ids are by-value copies and stay usable after the request is released.
    ReleaseRequest(soap);
    session->DeletePendingOp(ulNodeID, ulPendingOpID);
    return SOAP_OK;
}

int CPendingOpOperations::GetComputerNodeLogFile(struct soap* soap, unsigned int ulNodeID,
                                                 struct GetComputerNodeLogFileResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ClearDimeCallbacks(soap);
    ReleaseRequest(soap);
    std::string content;
    // A log that cannot be read, or an empty one, goes as an empty
    // attachment: nothing but the file's own bytes is ever sent.
    if (!session->GetComputerNodeLogFile(ulNodeID, content) || content.empty()) return SOAP_OK;
    // A log that was read but cannot be attached is the one case answered with SOAP_FAULT.
    if (!AttachBytesToReply(soap, result.cRet, content, "My Logfile")) return SOAP_FAULT;
    return SOAP_OK;
}

int CPendingOpOperations::GetLogFilesList(struct soap* soap, unsigned int ulNodeID, LogFileArrayResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    std::vector<CLogFileRecord> files;
    session->GetLogFilesList(ulNodeID, files);
    LogFileArrayToWire(soap, files, result.return_);
    return SOAP_OK;
}
