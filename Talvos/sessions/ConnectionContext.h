#pragma once
// The record of one accepted connection, attached as user data to the SOAP
// context that serves it. Each listener keeps a template record; a
// connection's dispatcher starts from a copy of it. A connection acts for a
// console session only after a login or re-attach on that same connection
// set its session number; the number never comes from a request's own data.

#include "service/CIpAddress.h"

#include <cstdint>

class ServerSessionFactory;
class ServerSoapDispatcher;

struct ConnectionContext {
    // The listener that accepted the connection.
    ServerSessionFactory* listener = nullptr;
    // The peer's address, rewritten before every serve; none in a template.
    CIpAddress callerAddress;
    // The file descriptor that receives an uploaded attachment; -1 when none.
    // The dispatcher closes it when the connection ends.
    int uploadFile = -1;
    // The dispatcher serving the connection; null in a template.
    ServerSoapDispatcher* dispatcher = nullptr;
    // Set by a login or re-attach on this connection.
    bool sessionBound = false;
    // The session this connection acts for; 0 before a login or re-attach.
    uint32_t sessionNumber = 0;
};
