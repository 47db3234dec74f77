#pragma once
// The codes that the event database library puts into the Exceptions it
// throws, so that callers can tell the kinds of failure apart.

#include <cstdint>

enum EvhostDbError : int32_t {
    // The database or its driver refused a call (text: the SQLSTATE and the
    // driver's message).
    kEvhostDbErrorDatabase = 1,
    // The connection to the database was lost or could not be made; the next
    // call connects again.
    kEvhostDbErrorConnection = 2,
    // The database holds a schema this library does not work on.
    kEvhostDbErrorSchema = 3,
    // A caller's argument is out of range (for example an unknown count column).
    kEvhostDbErrorArgument = 4,
    // The configuration file could not be read or written.
    kEvhostDbErrorSettings = 5,
    // The one instance of the process is open on another database.
    kEvhostDbErrorInstance = 6,
};
