#include "sessions/CGroupFilterOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "nodes/VirtualGroupFilterInfo.h"

#include <string>

// A request without a filter record stands for a filter with its initial
// values (no filter, no product, no texts).

int CGroupFilterOperations::GetVirtualGroup(struct soap* soap, unsigned int ulVirtGroupID,
                                            struct CSoapVirtualGroupFilter& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    // An unknown id leaves the initial values.
    VirtualGroupFilterInfo info;
    session->GetVirtualGroup(ulVirtGroupID, info);
    VirtualGroupFilterToWire(info, result);
    return SOAP_OK;
}

int CGroupFilterOperations::AddVirtualGroup(struct soap* soap, unsigned int ulNodeID,
                                            struct CSoapVirtualGroupFilter* newGroupFilter, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    VirtualGroupFilterInfo info;
    if (newGroupFilter) VirtualGroupFilterFromWire(*newGroupFilter, info);
    ReleaseRequest(soap);
    if (session) session->AddVirtualGroup(ulNodeID, info);
    return SOAP_OK;
}

int CGroupFilterOperations::ModifyVirtualGroup(struct soap* soap, unsigned int ulVirtGroupID,
                                               struct CSoapVirtualGroupFilter* changedGroupFilter,
                                               struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    VirtualGroupFilterInfo info;
    if (changedGroupFilter) VirtualGroupFilterFromWire(*changedGroupFilter, info);
    ReleaseRequest(soap);
    if (session) session->ModifyVirtualGroup(ulVirtGroupID, info);
    return SOAP_OK;
}

int CGroupFilterOperations::GetGroupIPFilterString(struct soap* soap, unsigned int ulGroupID, char*& pcFilter) {
    pcFilter = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) pcFilter = ReplyText(soap, session->GetGroupIPFilterString(ulGroupID));
    return SOAP_OK;
}

int CGroupFilterOperations::SetGroupIPFilterString(struct soap* soap, unsigned int ulGroupID, char* pcFilter,
                                                   struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring filter = WireText(pcFilter);
    ReleaseRequest(soap);
    if (session) session->SetGroupIPFilterString(ulGroupID, filter);
    return SOAP_OK;
}
