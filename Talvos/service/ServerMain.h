#pragma once
// The entry of the server program: sets the server log up, logs the module
// versions and hands the command line to the service object.

#include <string>

class IServerCoreFactory;

// The directory of the server's log "server.txt": data/logs, created when
// missing; without a data directory, "logs" beside the program.
std::wstring GetLogDirectory();

// Runs the program with the command line as main receives it (UTF-8) and
// gives the process exit code (0-255): 0 after a command-line run or a
// daemon run that ended by request; the code of an Exception that ended the
// run (an Exception with code 0 still gives a failure); 255 for any other
// failure.
int ServerMain(int argc, char** argv, IServerCoreFactory& core);
