// talvos: the management server.

#include "corlibw/Exception.h"
#include "service/IServerCoreFactory.h"
#include "service/ServerMain.h"

namespace {

// The parts behind the service shell (session manager, SOAP interface,
// account repository) are not in this build yet: the command-line options
// that only write the configuration work; a daemon run and the account
// options fail with this error.
class CServerCoreNotBuilt : public IServerCoreFactory {
public:
    std::unique_ptr<IServerSessionManager> CreateSessionManager(CServerServiceConfig&) override { Fail(); }
    std::unique_ptr<IServerInterface> CreateInterface(IServerSessionManager&) override { Fail(); }
    std::unique_ptr<IServerAccounts> OpenAccounts(CServerServiceConfig&) override { Fail(); }

private:
    [[noreturn]] static void Fail() {
        throw Exception(L"The server's session manager and accounts are not part of this build.", -1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    CServerCoreNotBuilt core;
    return ServerMain(argc, argv, core);
}
