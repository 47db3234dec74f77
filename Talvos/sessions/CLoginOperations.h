#pragma once
// The console operations that open, attach, test and close a session and its
// connections, and the few operations of the session itself (rights, account
// id, own password, start-up warnings, saving the tree, restarting programs).
// InitServer and InitServer2, the logins of old consoles, are refused with
// message 7745, so that a console goes on to InitServer4.

#include "WireHandlers.h"

class CLoginOperations : public virtual WireHandlers {
public:
    ~CLoginOperations() override = default;

    int InitServer2(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulSessionID) override;
    int InitServer(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulErrorCode) override;
};
