// talvos: the management server.

#include "Namespaces.h"
#include "service/ServerMain.h"
#include "sessions/CServerCoreFactory.h"
#include "soapruntime/SoapContext.h"

#include <cstdlib>

#include <malloc.h>

namespace {

// Every connection has a thread of its own; by default the allocator gives
// up to eight arenas per core to them and keeps what they freed, so a burst
// of hundreds of consoles left most of its memory with the server after they
// were gone. A few arenas serve the server's threads as well. The
// environment's MALLOC_ARENA_MAX still decides when it is set.
constexpr int kAllocatorArenas = 4;

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("MALLOC_ARENA_MAX")) ::mallopt(M_ARENA_MAX, kAllocatorArenas);
    // Every SOAP context of the server speaks the server's namespace table.
    KvSoapSetNamespaces(server_namespaces);
    CServerCoreFactory core;
    return ServerMain(argc, argv, core);
}
