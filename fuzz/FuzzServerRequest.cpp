// The server's SOAP operations on one connection's input read from memory,
// as its synchronous listener serves a connection from loopback: the real
// session manager over a data directory of its own, with the account
// "Administrator" (password "admin-secret") to log in with.

#include "FuzzSupport.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CServerOperations.h"
#include "sessions/CSoapInterface.h"
#include "sessions/ConnectionContext.h"
#include "sessions/ServerServeCallbacks.h"
#include "sessions/ServerSessionFactory.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/Exception.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Removed when the process ends; the parts below are left to the end of the
// process with their threads.
const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-server");
    return work;
}

// The stored password digest of an account made with the fewest iterations
// the server takes: a login with the server's own count costs seconds under
// the sanitizers, and the fuzzer would spend its run on it.
void UseQuickDigest(const std::filesystem::path& accountsFile, const std::string& password) {
    const unsigned char salt[16] = {'f', 'u', 'z', 'z'};
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, 1000, EVP_sha256(),
                          sizeof key, key) != 1)
        throw Exception(L"PBKDF2 failed", -1);
    auto base64 = [](const unsigned char* data, int size) {
        std::string out(4 * ((size + 2) / 3) + 1, '\0');
        out.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, size)));
        return Utf8ToWide(out);
    };
    const std::wstring path = Utf8ToWide(accountsFile.string());
    IniFile accounts(path);
    if (accounts.GetString(L"User0", L"PasswortHash").empty())
        throw Exception(L"no password digest found in " + path, -1);
    accounts.WriteString(L"User0", L"PasswortHash",
                         L"$pbkdf2-sha256$1000$" + base64(salt, sizeof salt) + L"$" + base64(key, sizeof key));
    accounts.Save(path);
}

struct Server {
    std::unique_ptr<CKvLocalizedLogFile> log;
    std::unique_ptr<CServerServiceConfig> config;
    std::unique_ptr<CKvSessionManager> manager;
    std::unique_ptr<ServerSessionFactory> listener;
    CServerOperations operations;
};

Server* g_server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::SetUpOrAbort([] {
        auto* s = new Server;
        const std::filesystem::path server = Work() / "server";
        const std::filesystem::path data = Work() / "data";
        std::filesystem::create_directories(server);
        std::filesystem::create_directories(data / "logs");
        std::filesystem::copy_file(KV_MESSAGE_FILE, server / "messages.txt");
#ifdef KV_REPORTING_LIBRARY
        std::filesystem::copy_file(KV_REPORTING_LIBRARY, server / "libReporting.so");
#endif
        kvfuzz::WriteText(Work() / "registry.ini",
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nServerPath=" +
                              server.string() + "\nServerDataPath=" + data.string() + "\n");
        ::setenv("ORLANI_REGISTRY", (Work() / "registry.ini").c_str(), 1);

        // Only errors are logged: a log of every request would slow the run.
        s->log = std::make_unique<CKvLocalizedLogFile>(&GetLocalizer());
        s->log->initlog(Utf8ToWide((data / "logs" / "server.txt").string()),
                        CKvLoggerConfiguration(KvLogError, CKvLoggerConfiguration::kDefaultFormat));
        CKvLogger::setInstance(s->log.get());

        s->config = std::make_unique<CServerServiceConfig>(Utf8ToWide((data / "vek.conf").string()));
        s->config->manual_set(L"communication", L"ip", L"127.0.0.1");
        // Nothing listens there: the event manager and agents are not reached.
        s->config->manual_set(L"server.communication", L"port", L"1");
        s->config->manual_set(L"server.communication", L"soapasync", L"2");
        s->config->saveToFile();
        {
            CAccountRepository accounts(Utf8ToWide(data.string()), nullptr, nullptr,
                                        CAccountRepository::LoadMode::AllowEmpty);
            accounts.AddAccount(L"Administrator", L"All", L"admin-secret");
        }
        UseQuickDigest(data / "talvos.ini", "admin-secret");
        s->manager = std::make_unique<CKvSessionManager>(*s->config);
        s->manager->Start();
        // The listener is never started: it gives the connections their
        // settings, operations and session manager.
        s->listener = std::make_unique<ServerSessionFactory>(
            *s->manager, CSoapInterface::MakeListenerConfig(*s->config, false), false);
        if (WireHandlers::Bind(s->listener->GetSoap(), &s->operations) != SOAP_OK)
            throw Exception(L"the operations could not be bound", -1);
        g_server = s;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ConnectionContext connection;
    connection.listener = g_server->listener.get();
    connection.link = std::make_shared<ConnectionLink>();
    kvfuzz::ServeOnCopy(g_server->listener->GetSoap(), data, size, ServeSynchronousConnection, &connection);
    // The connection has closed: its session, if it logged in, ends with it.
    if (connection.sessionBound) g_server->manager->EndSession(connection.callerAddress, connection.sessionNumber);
    return 0;
}
