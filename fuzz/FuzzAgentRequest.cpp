// The agent's SOAP operations on one request read from memory, served for an
// agent that has read its agent.ini (guid "G1") but not started its parts.

#include "FuzzSupport.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/CAgent.h"
#include "core/CommandHandlers.h"

#include "Namespaces.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include "enterpriseH.h"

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
    static kvfuzz::WorkDir work("fuzz-agent");
    return work;
}

struct Agent {
    std::unique_ptr<CAgent> agent;
    std::unique_ptr<CommandHandlers> handlers;
    struct soap* listener = nullptr;
};

Agent* g_agent = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::SetUpOrAbort([] {
        auto* a = new Agent;
        const std::filesystem::path install = Work() / "install";
        const std::filesystem::path data = Work() / "data";
        std::filesystem::create_directories(install);
        std::filesystem::create_directories(data);
        std::filesystem::copy_file(KV_AGENT_MESSAGE_FILE, install / WideToUtf8(AGENT_MESSAGE_FILE));
        ::setenv("ORLANI_REGISTRY", (Work() / "registry.ini").c_str(), 1);
        SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_PATH_VALUE, Utf8ToWide(install.string()));
        SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_DATA_PATH_VALUE,
                       Utf8ToWide(data.string()));
        ResetAgentPaths();
        GetAgentMessageTable().Load(Utf8ToWide((install / WideToUtf8(AGENT_MESSAGE_FILE)).string()));

        AgentConfig config(Utf8ToWide((data / WideToUtf8(AgentConfig::FILE_NAME)).string()), false);
        config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_enable", L"false");
        // Nothing listens there: a call out fails at once.
        config.SetServerUri(L"http://127.0.0.1:1");
        config.SetEvhostUri(L"http://127.0.0.1:1");
        config.SetGuid(L"G1");
        config.SetPort(0);
        config.saveToFile();

        KvSoapSetNamespaces(agent_namespaces);
        a->agent = std::make_unique<CAgent>();
        a->handlers = std::make_unique<CommandHandlers>(*a->agent);
        a->listener = KvSoapNewContext(SoapContextRole::Server);
        if (!a->listener || WireHandlers::Bind(a->listener, a->handlers.get()) != SOAP_OK)
            throw Exception(L"the operations could not be bound", -1);
        g_agent = a;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::ServeOnCopy(g_agent->listener, data, size, soap_serve);
    return 0;
}
