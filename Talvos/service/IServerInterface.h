#pragma once
// What the service body needs of the server's SOAP interface (its two
// listeners, synchronous and asynchronous): the SOAP interface implements it.

#include "corlibw/Exception.h"

class IServerInterface {
public:
    virtual ~IServerInterface() = default;

    // Builds both listeners from the configuration; false when they cannot
    // be built.
    virtual bool Init() = 0;
    // Starts both listener threads; false when they cannot be started.
    virtual bool Start() = 0;
    // Stops both listener threads, waiting without limit.
    virtual bool Stop() = 0;
    // The exception that ended the asynchronous listener thread, else the
    // one that ended the synchronous thread, else null. Each is set once by
    // the thread that ends, and stays valid while the interface lives.
    virtual const Exception* GetListenerException() const = 0;
};
