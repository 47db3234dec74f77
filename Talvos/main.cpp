// talvos: the management server.

#include "Namespaces.h"
#include "service/ServerMain.h"
#include "sessions/CServerCoreFactory.h"
#include "soapruntime/SoapContext.h"

int main(int argc, char** argv) {
    // Every SOAP context of the server speaks the server's namespace table.
    KvSoapSetNamespaces(server_namespaces);
    CServerCoreFactory core;
    return ServerMain(argc, argv, core);
}
