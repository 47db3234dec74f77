#pragma once
// The console operations on user accounts and per-node rights. Each finds
// the caller's session through the connection; the session does the work
// and checks the rights.

#include "WireHandlers.h"

class CAccountOperations : public virtual WireHandlers {
public:
    ~CAccountOperations() override = default;

    int GetUserAccounts(struct soap* soap, CSoapUserAccountListResponse& result) override;
    int AddUserAccount(struct soap* soap, CSoapUserAccount* pcAccountData, char* pcPassword,
                       struct empty* out) override;
    int ModifyUserAccount(struct soap* soap, unsigned int ulAccountID, CSoapUserAccount* pcAccountData,
                          struct empty* out) override;
    int DeleteUserAccount(struct soap* soap, unsigned int ulAccountID, struct empty* out) override;
    int SetAccountPassword(struct soap* soap, unsigned int ulAccountID, char* pcPassword, struct empty* out) override;
    int GetNodesPermissions(struct soap* soap, std::vector<unsigned int> cNodeIds,
                            std::string& cCurUserPermissions) override;
    int GetNodeUserPermissions(struct soap* soap, unsigned int ulNodeID,
                               CSoapNodeUserPermissionListResponse& result) override;
    int SetNodeUserPermissions(struct soap* soap, unsigned int ulNodeID, CSoapNodeUserPermissionList* pcData,
                               struct empty* out) override;
};
