#include "repository/CStaticSoftwareConfigs.h"

#include "repository/RepositoryErrors.h"

#include "BasicConfigConversions.h"
#include "Namespaces.h"
#include "DataTypes/CConfigTree.h"
#include "corlibw/BasicXmlConfig.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvMessage.h"
#include "service/ComponentTable.h"
#include "service/SOAPServerConfig.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Saves of vek.conf read, change and write the whole file: one at a time, so
// that two at once do not lose one of the changes.
std::mutex& LocalSaveLock() {
    static std::mutex lock;
    return lock;
}

void LogMessage(int level, uint32_t id) {
    CKvMessage message(GetMessageLocalizer());
    KVLOG(level, message.FormatPortableText(id));
}

int LoadLocalConfig(const std::wstring& path, uint32_t message, struct soap* soap, Configuration& out) {
    LogMessage(KvLogInfo, message);
    BasicXmlConfig store(path, true);
    BasicConfig2Configuration(store, soap, out);
    return SOAP_OK;
}

int SaveLocalConfig(const std::wstring& path, uint32_t message, Configuration& in, bool& ok) {
    LogMessage(KvLogInfo, message);
    ok = false;
    if (!in.sections) {
        ok = true;
        return SOAP_OK;
    }
    try {
        std::lock_guard<std::mutex> hold(LocalSaveLock());
        BasicXmlConfig store(path, true);
        Configuration2BasicConfig(in, store);
        store.saveToFile();
        ok = true;
    } catch (const Exception&) {
        LogMessage(KvLogError, 7501);
        throw;
    }
    return SOAP_OK;
}

// Wire configuration to tree: sections and keys in lower case.
void MergeWire(const Configuration& wire, CConfigTree& tree) {
    if (!wire.sections) return;
    for (const Section& section : *wire.sections) {
        CConfigTree* child = tree.SetChild(getLower(Utf8ToWide(section.name)), L"");
        if (!section.parameters) continue;
        for (const Parameter& parameter : *section.parameters)
            child->SetChild(getLower(Utf8ToWide(parameter.name)), Utf8ToWide(parameter.value));
    }
}

// Tree to wire configuration: names as the tree gives them.
void TreeToWire(struct soap* soap, const CConfigTree& tree, Configuration& wire) {
    wire.sections = soap_new_std__vectorTemplateOfSection(soap, -1);
    if (!wire.sections) throw std::bad_alloc();
    for (const auto& [sectionName, section] : tree.GetChildren()) {
        Section out;
        out.name = WideToUtf8(sectionName);
        out.label = out.name;
        out.parameters = soap_new_std__vectorTemplateOfParameter(soap, -1);
        if (!out.parameters) throw std::bad_alloc();
        uint32_t id = 0;
        for (const auto& [keyName, key] : section->GetChildren()) {
            Parameter parameter;
            parameter.id = id++;
            parameter.name = WideToUtf8(keyName);
            parameter.label = parameter.name;
            parameter.value = WideToUtf8(key->GetString());
            out.parameters->push_back(std::move(parameter));
        }
        wire.sections->push_back(std::move(out));
    }
}

// The event manager's own sections within the server's settings.
bool IsEventManagerSection(const std::wstring& name) {
    static const std::wstring prefix = L"evhost.";
    return name.size() > prefix.size() && getLower(name.substr(0, prefix.size())) == prefix;
}

// Keeps only the event manager's sections, or only the others.
void KeepSections(CConfigTree& tree, bool eventManagerSections) {
    std::vector<std::wstring> drop;
    for (const auto& [name, section] : tree.GetChildren())
        if (IsEventManagerSection(name) != eventManagerSections) drop.push_back(name);
    for (const std::wstring& name : drop)
        while (tree.RemoveChild(name)) {
        }
}

// Without an address gSOAP would write the call to standard output.
int NoEventManagerAddress(struct soap* soap) {
    return soap_set_receiver_error(soap, "The event manager's address is not set (evhost_uri)", nullptr,
                                   SOAP_SVR_FAULT);
}

struct ContextDeleter {
    void operator()(struct soap* soap) const {
        soap_destroy(soap);
        soap_end(soap);
        KvSoapFreeContext(soap);
    }
};
using Context = std::unique_ptr<struct soap, ContextDeleter>;

}  // namespace

CStaticSoftwareConfigs::CStaticSoftwareConfigs(const SOAPServerConfig& config, ClientSecurity security)
    : m_security(std::move(security)) {
    const std::wstring path = config.getFileName();
    auto local = [&](uint32_t loadMessage, uint32_t saveMessage) {
        Entry entry;
        entry.load = [path, loadMessage](struct soap* soap, const char*, Configuration& out) {
            return LoadLocalConfig(path, loadMessage, soap, out);
        };
        entry.save = [path, saveMessage](struct soap*, const char*, Configuration& in, bool& ok) {
            return SaveLocalConfig(path, saveMessage, in, ok);
        };
        return entry;
    };
    auto evhost = [&]() {
        Entry entry;
        entry.load = [](struct soap* soap, const char* location, Configuration& out) {
            if (!location || !*location) return NoEventManagerAddress(soap);
            ConfigurationResponse response;
            const int status = soap_call_Evhost__getConfig(soap, location, nullptr, response);
            if (status == SOAP_OK) out = response.return_;
            return status;
        };
        entry.save = [](struct soap* soap, const char* location, Configuration& in, bool& ok) {
            if (!location || !*location) return NoEventManagerAddress(soap);
            return soap_call_Evhost__setConfig(soap, location, nullptr, &in, ok);
        };
        entry.location = config.GetEvhostUri();
        return entry;
    };
    m_table.emplace(0xFFFFFFFFu, local(7528, 7529));
    // The server's own sections first: they are stored also when the event
    // manager then refuses its part.
    Entry serverPart = local(7499, 7500);
    serverPart.sections = Sections::AllButEventManager;
    m_table.emplace(0u, std::move(serverPart));
    Entry eventManagerPart = evhost();
    eventManagerPart.sections = Sections::EventManagerOnly;
    eventManagerPart.optionalRead = true;
    m_table.emplace(0u, std::move(eventManagerPart));
    m_table.emplace(1u, evhost());
    m_table.emplace(9u, evhost());
}

CStaticSoftwareConfigs::~CStaticSoftwareConfigs() = default;

const std::multimap<uint32_t, CStaticSoftwareConfigs::Entry>::const_iterator CStaticSoftwareConfigs::FirstOf(
    uint32_t id) const {
    auto it = m_table.find(id);
    if (it == m_table.end()) ThrowRepositoryError(6505, CKvMessageParam(id, 10));
    return it;
}

struct soap* CStaticSoftwareConfigs::NewContext(struct soap* caller) const {
    struct soap* soap = KvSoapNewContext(SoapContextRole::Client);
    if (!soap) throw std::bad_alloc();
    if (caller) soap->user = caller->user;
    soap_set_namespaces(soap, evhost_namespaces);
    if (SetupSSLClient(soap, "", "", m_security.caFile, m_security.verifyServer, m_security.verifyServer) != SOAP_OK)
        KVLOG(KvLogError, L"The connection to the event manager cannot be secured (CA file \""
                              << Utf8ToWide(m_security.caFile) << L"\")");
    return soap;
}

void CStaticSoftwareConfigs::ThrowCallFailure(struct soap* soap, uint32_t id, const std::wstring& location) const {
    CKvLocalizedException e(GetComponentDisplayName(static_cast<int32_t>(id)), -1, nullptr, -1);
    e.AssignSoapFault(soap, WideToUtf8(location).c_str());
    throw e;
}

bool CStaticSoftwareConfigs::GetConfig(struct soap* caller, uint32_t id, CConfigTree& tree) {
    tree.DeleteChildren();
    auto it = FirstOf(id);
    for (; it != m_table.end() && it->first == id; ++it) {
        Context soap(NewContext(caller));
        Configuration wire;
        wire.sections = nullptr;
        wire.flags = configuration_na;
        const std::string location = WideToUtf8(it->second.location);
        if (it->second.load(soap.get(), location.c_str(), wire) != SOAP_OK) {
            if (!it->second.optionalRead) ThrowCallFailure(soap.get(), id, it->second.location);
            KVLOG(KvLogWarning,
                  L"The event manager at " << it->second.location << L" did not answer: its settings are left out");
            continue;
        }
        CConfigTree part;
        MergeWire(wire, part);
        if (it->second.sections != Sections::All) KeepSections(part, it->second.sections == Sections::EventManagerOnly);
        tree.Merge(part);
    }
    return true;
}

bool CStaticSoftwareConfigs::SetConfig(struct soap* caller, uint32_t id, const CConfigTree& tree) {
    auto it = FirstOf(id);
    for (; it != m_table.end() && it->first == id; ++it) {
        CConfigTree part(tree);
        if (it->second.sections != Sections::All) KeepSections(part, it->second.sections == Sections::EventManagerOnly);
        // Nothing for the event manager: no call, so it does not restart.
        if (it->second.sections == Sections::EventManagerOnly && part.HasNoChildren()) continue;
        Context soap(NewContext(caller));
        Configuration wire;
        TreeToWire(soap.get(), part, wire);
        bool ok = false;
        const std::string location = WideToUtf8(it->second.location);
        if (it->second.save(soap.get(), location.c_str(), wire, ok) != SOAP_OK)
            ThrowCallFailure(soap.get(), id, it->second.location);
    }
    return true;
}
