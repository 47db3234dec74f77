#include "sessions/CAccountOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CUserAccount.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "corlibw/Exception.h"
#include "nodes/CNodeUserPermissions.h"

#include <new>

namespace {

// The account record of a request; the id it carries is not used.
CUserAccount AccountOfRequest(const CSoapUserAccount* wire) {
    if (!wire) throw Exception(L"The request carries no account data.", -1);
    CUserAccount account;
    uint32_t ignoredId = 0;
    UserAccountFromWire(*wire, account, ignoredId);
    return account;
}

}  // namespace

int CAccountOperations::GetUserAccounts(struct soap* soap, CSoapUserAccountListResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::vector<CUserAccount> accounts = session->GetUserAccounts();
    result.return_.list = soap_new_std__vectorTemplateOfCSoapUserAccount(soap, -1);
    if (!result.return_.list) throw std::bad_alloc();
    UserAccountListToWire(accounts, result.return_);
    return SOAP_OK;
}

int CAccountOperations::AddUserAccount(struct soap* soap, CSoapUserAccount* pcAccountData, char* pcPassword,
                                       struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->AddUserAccount(AccountOfRequest(pcAccountData), WireText(pcPassword));
    return SOAP_OK;
}

int CAccountOperations::ModifyUserAccount(struct soap* soap, unsigned int ulAccountID, CSoapUserAccount* pcAccountData,
                                          struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    // The account is the one the request names; the record only carries
    // the new data.
    if (!session->ModifyUserAccount(ulAccountID, AccountOfRequest(pcAccountData)))
        throw Exception(L"There is no user account with the id " + std::to_wstring(ulAccountID) + L".", -1);
    return SOAP_OK;
}

int CAccountOperations::DeleteUserAccount(struct soap* soap, unsigned int ulAccountID, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    if (!session->DeleteUserAccount(ulAccountID))
        throw Exception(L"There is no user account with the id " + std::to_wstring(ulAccountID) + L".", -1);
    return SOAP_OK;
}

int CAccountOperations::SetAccountPassword(struct soap* soap, unsigned int ulAccountID, char* pcPassword,
                                           struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    if (!session->SetAccountPassword(ulAccountID, WireText(pcPassword)))
        throw Exception(L"There is no user account with the id " + std::to_wstring(ulAccountID) + L".", -1);
    return SOAP_OK;
}

int CAccountOperations::GetNodesPermissions(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                            std::string& cCurUserPermissions) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::vector<uint32_t> ids(cNodeIds.begin(), cNodeIds.end());
    cCurUserPermissions = TextToWire(session->GetNodesPermissions(ids).ToString());
    return SOAP_OK;
}

int CAccountOperations::GetNodeUserPermissions(struct soap* soap, unsigned int ulNodeID,
                                               CSoapNodeUserPermissionListResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CNodeUserPermissions table;
    bool inherited = false;
    session->GetNodeUserPermissions(ulNodeID, table, inherited);
    NodeUserPermissionListToWire(soap, table.GetEntries(), result.return_);
    result.return_.bIsInherited = inherited;
    return SOAP_OK;
}

int CAccountOperations::SetNodeUserPermissions(struct soap* soap, unsigned int ulNodeID,
                                               CSoapNodeUserPermissionList* pcData, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    if (!pcData) throw Exception(L"The request carries no rights table.", -1);
    CNodeUserPermissions table;
    if (!pcData->bIsInherited && pcData->list) {
        for (const CSoapNodeUserPermission& entry : *pcData->list) {
            CUserPermissions rights;
            rights.FromString(WireText(entry.mcNodeUserPermissions));
            // The first entry of a user id wins.
            table.Insert(entry.muiAccountID, rights);
        }
    }
    session->SetNodeUserPermissions(ulNodeID, table, pcData->bIsInherited);
    return SOAP_OK;
}
