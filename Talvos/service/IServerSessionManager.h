#pragma once
// What the service body needs of the server's session manager: the session
// manager implements it. Its construction starts it (global objects, message
// file, logger, managers) and throws when the start fails; its destruction
// deletes the SOAP interface it owns first.

#include "service/IServerInterface.h"

#include <memory>

class CKvLogger;

class IServerSessionManager {
public:
    virtual ~IServerSessionManager() = default;

    // Takes ownership of the SOAP interface built over this manager.
    virtual void SetInterface(std::unique_ptr<IServerInterface> soapInterface) = 0;
    virtual IServerInterface* GetInterface() = 0;

    // Ends the sessions and timers and saves the node tree and the accounts.
    virtual bool Stop() = 0;
    // Releases the managers, the session table and the XML platform.
    virtual bool Shutdown() = 0;

    // The log object the manager writes into (the server's main log).
    virtual CKvLogger& GetLogFile() = 0;
};
