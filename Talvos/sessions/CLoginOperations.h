#pragma once
// The console operations that open, attach, test and close a session and its
// connections, and the few operations of the session itself (rights, account
// id, own password, start-up warnings, saving the tree, restarting programs).
// InitServer and InitServer2, the logins of old consoles, are refused with
// message 7745, so that a console goes on to InitServer4.
//
// A re-attach (ReInitServer2, ReInitServer, InitAsyncServer) carries no
// credential: it is accepted only from the address the session logged in
// from, and session numbers are random, so a number cannot be guessed from
// an address.

#include "WireHandlers.h"

class CLoginOperations : public virtual WireHandlers {
public:
    ~CLoginOperations() override = default;

    int InitServer4(struct soap* soap, char* szFrontendVersion, char* szUserName, char* szUserPassword,
                    unsigned int& ulSessionID) override;
    int InitServer3(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulSessionID) override;
    int InitServer2(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulSessionID) override;
    int InitServer(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulErrorCode) override;
    int ReInitServer2(struct soap* soap, unsigned int ulSessionID, struct empty* out) override;
    int ReInitServer(struct soap* soap, struct empty* out) override;
    int DeInitServer(struct soap* soap, unsigned int& ulErrorCode) override;
    int TerminateSyncConnection(struct soap* soap, struct empty* out) override;
    int TerminateAsyncConnection(struct soap* soap, struct empty* out) override;
    int InitAsyncServer(struct soap* soap, unsigned int ulSessionID, struct empty* out) override;
    int GetAsyncReplyDime(struct soap* soap, CBinaryRet& result) override;
    int GetFrontendWarnings(struct soap* soap, std::vector<std::string>& cWarnings) override;
    int Test(struct soap* soap, unsigned int ulValue, unsigned int& ulErrorCode) override;
    int GetCurrentUserAccountID(struct soap* soap, unsigned int& iAccountID) override;
    int GetUserPermissions(struct soap* soap, std::string& cPermissions) override;
    int SetCurrentUserPassword(struct soap* soap, char* szOldPassword, char* szPassword,
                               unsigned int& ulErrorCode) override;
    int SaveNodeDB(struct soap* soap, struct empty* out) override;
    int RestartServer(struct soap* soap, int iEntityID, struct empty* out) override;

private:
    // Binds the connection to the session of the number when the session
    // exists and the connection comes from its login address; otherwise
    // CKvLocalizedException 5/1008.
    static void Reattach(struct soap* soap, uint32_t number);
};
