#pragma once
// The operations that the server answers on both of its ports. Every
// operation that is not overridden here answers the schema's default fault
// (error 12, not served); InitServer and InitServer2, the logins of old
// consoles, are refused with message 7745, so that a console goes on to
// InitServer4. One object serves every connection at once.

#include "WireHandlers.h"

class CServerOperations : public WireHandlers {
public:
    CServerOperations() = default;
    ~CServerOperations() override;

    int InitServer2(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulSessionID) override;
    int InitServer(struct soap* soap, char* szUserName, char* szUserPassword, unsigned int& ulErrorCode) override;
};
