// The event manager's SOAP operations on one request read from memory, as a
// connection from loopback (a trusted address) would bring it, over a SQLite
// event database of its own.

#include "FuzzSupport.h"

#include "evhost/CDbQueue.h"
#include "evhost/CEvhostConfig.h"
#include "evhost/CEvhostHandlers.h"
#include "evhost/CTrustedPeers.h"

#include "EvhostDb/IEventDB.h"
#include "Namespaces.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Removed when the process ends; the parts below are left to the end of the
// process with their threads.
const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-evhost");
    return work;
}

struct Evhost {
    IEventDB* db = nullptr;
    std::unique_ptr<CDbQueue> events;
    std::unique_ptr<CDbQueue> writes;
    std::unique_ptr<CEvhostConfig> config;
    std::unique_ptr<CTrustedPeers> trusted;
    std::unique_ptr<CEvhostHandlers> handlers;
    struct soap* listener = nullptr;
};

Evhost* g_evhost = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::SetUpOrAbort([] {
        auto* e = new Evhost;
        KvSoapSetNamespaces(evhost_namespaces);
        e->db = IEventDB::New(Utf8ToWide("Driver=SQLite3;Database=" + (Work() / "ev_host.db").string()));
        e->events = std::make_unique<CDbQueue>(L"CDbQueue events", *e->db);
        e->writes = std::make_unique<CDbQueue>(L"CDbQueue writes", *e->db);
        if (!e->events->Start() || !e->writes->Start()) throw Exception(L"the database queues did not start", -1);
        e->config = std::make_unique<CEvhostConfig>(Utf8ToWide((Work() / "evhost.conf").string()));
        e->trusted = std::make_unique<CTrustedPeers>(std::vector<std::wstring>{L"127.0.0.1"});
        e->handlers =
            std::make_unique<CEvhostHandlers>(*e->db, *e->events, *e->writes, nullptr, *e->trusted, *e->config, [] {});
        e->listener = KvSoapNewContext(SoapContextRole::Server);
        if (!e->listener || WireHandlers::Bind(e->listener, e->handlers.get()) != SOAP_OK)
            throw Exception(L"the operations could not be bound", -1);
        CEvhostHandlers::InstallAnswerHook(e->listener);
        g_evhost = e;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::ServeOnCopy(g_evhost->listener, data, size, soap_serve);
    return 0;
}
