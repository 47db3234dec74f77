#include "sessions/CMirrorOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "mirror/GuxProxyHandler.h"
#include "mirror/GuxSessionText.h"
#include "nodes/NodeTreeMessages.h"
#include "service/CServerServiceConfig.h"

#include "corlibw/CURLString.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/StringUtils.h"

#include <string>
#include <vector>

namespace {

const wchar_t* const kMirror = L"The update mirror";
// The section that carries each console session's texts for the mirrors;
// made for every reply, never stored.
const wchar_t* const kServerSectionPrefix = L"ServerName=";

// The server's channels to the mirrors; "not available" without them.
AutomaticUpdateModeHandler& MirrorInterface(struct soap* soap) {
    AutomaticUpdateModeHandler* mirrors = GetSessionManagerOf(soap).GetServerGuxInterface();
    if (!mirrors) CKvSession::ThrowNotAvailableYet(kMirror);
    return *mirrors;
}

// Checks the mirror sections that a console sends: each names a mirror and
// ports from 1 to 65535. A plain password becomes its stored (encoded) form.
void PrepareIncomingMirrors(BasicConfig& incoming) {
    const std::wstring prefix = kServerSectionPrefix;
    for (const BasicConfig::Section& section : incoming.getConfig()) {
        if (!IsGuxServerSection(section.name)) continue;
        if (section.name.size() == prefix.size())
            throw Exception(L"The update-mirror section \"" + section.name + L"\" names no mirror", 1208);
        for (const wchar_t* key : {L"port", L"port_async"}) {
            if (!incoming.has_key(section.name, key)) continue;
            const std::wstring value = incoming.find_value(section.name, key);
            const bool digits =
                !value.empty() && value.size() <= 5 && value.find_first_not_of(L"0123456789") == std::wstring::npos;
            const long port = digits ? std::wcstol(value.c_str(), nullptr, 10) : 0;
            if (port < 1 || port > 65535)
                throw Exception(L"The update-mirror section \"" + section.name + L"\" has no valid " + key, 1208);
        }
        const std::wstring password = incoming.find_value(section.name, L"login_password");
        if (!password.empty())
            incoming.manual_set(section.name, L"login_password", Utf8ToWide(EncodeStringA(WideToUtf8(password))));
    }
}

}  // namespace

bool CMirrorOperations::IsPasswordKey(const std::wstring& key) {
    const std::wstring lower = getLower(key);
    return lower.find(L"password") != std::wstring::npos || lower.find(L"passwd") != std::wstring::npos;
}

void CMirrorOperations::RemovePasswords(BasicConfig& settings) {
    CriticalSectionLock hold(settings.get_lock());
    for (const BasicConfig::Section& section : settings.getConfig())
        for (const BasicConfig::KeyValue& key : section.keys)
            if (IsPasswordKey(key.first)) settings.remove_key(section.name, key.first);
}

void CMirrorOperations::KeepStoredPasswords(const BasicConfig& stored, BasicConfig& incoming) {
    CriticalSectionLock hold(incoming.get_lock());
    for (const BasicConfig::Section& section : stored.getConfig()) {
        // A section that the console dropped stays dropped.
        if (!incoming.has_section(section.name)) continue;
        for (const BasicConfig::KeyValue& key : section.keys) {
            if (!IsPasswordKey(key.first) || key.second.empty()) continue;
            if (incoming.find_value(section.name, key.first).empty())
                incoming.manual_set(section.name, key.first, key.second);
        }
    }
}

int CMirrorOperations::SetVekDefaultGux(struct soap* soap, char* defaultGux, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::wstring name = WireText(defaultGux);
    ReleaseRequest(soap);
    session->SetVekDefaultGux(name);
    return SOAP_OK;
}

int CMirrorOperations::GetVekDefaultGux(struct soap* soap, char*& defaultGux) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    defaultGux = ReplyText(soap, session->GetVekDefaultGux());
    return SOAP_OK;
}

int CMirrorOperations::GetVekFrontendUpdateUrl(struct soap* soap, char*& frontendUpdateUrl) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    const std::wstring name = session->GetVekDefaultGux();
    const int32_t port = MirrorInterface(soap).GetHttpServerPort(name);
    frontendUpdateUrl = ReplyText(soap, CURLString::Build(L"http", name, L"", port));
    return SOAP_OK;
}

int CMirrorOperations::SynchronizeGuxPackages(struct soap* soap, char* serverName, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::wstring name = WireText(serverName);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    MirrorInterface(soap).SynchronizePackages(name);
    return SOAP_OK;
}

int CMirrorOperations::GetGuxIsRunning(struct soap* soap, char* guxName, bool& isRunning) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::wstring name = WireText(guxName);
    ReleaseRequest(soap);
    isRunning = MirrorInterface(soap).IsConnected(name);
    return SOAP_OK;
}

int CMirrorOperations::GetGuxIsUsed(struct soap* soap, char* guxName, bool& isUsed) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::wstring name = WireText(guxName);
    ReleaseRequest(soap);
    isUsed = session->IsGuxUsed(name);
    return SOAP_OK;
}

int CMirrorOperations::GuxGuiSetConfig(struct soap* soap, Configuration* guiConfig, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    // The settings hold the mirrors' passwords.
    session->CheckAdministrator();
    ConfigurationRecord record;
    if (guiConfig) ConfigurationFromWire(*guiConfig, record);
    ReleaseRequest(soap);
    BasicConfig incoming;
    ConfigurationToBasicConfig(record, incoming);
    RemoveVekUserParamSection(incoming);
    PrepareIncomingMirrors(incoming);
    // The console never saw the stored passwords: what it leaves out stays.
    CKvSessionManager& manager = GetSessionManagerOf(soap);
    BasicConfig stored;
    manager.GetGuxUserConfig(stored);
    KeepStoredPasswords(stored, incoming);
    manager.SetGuxUserConfig(incoming);
    return SOAP_OK;
}

int CMirrorOperations::GuxGuiGetConfig(struct soap* soap, Configuration& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    CKvSessionManager& manager = GetSessionManagerOf(soap);
    BasicConfig settings;
    manager.GetGuxUserConfig(settings);
    RemovePasswords(settings);
    manager.GetGuxProxyHandler().BuildGuiConfig(session->GetSessionNumber(), settings);
    ConfigurationRecord record;
    BasicConfigToConfiguration(settings, record);
    ConfigurationToWire(soap, record, result);
    return SOAP_OK;
}

int CMirrorOperations::CheckDefaultGuxHasUpdateFilesForProduct(struct soap* soap, unsigned int ulProductID,
                                                               struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    if (!MirrorInterface(soap).HasUpdateFilesForProduct(session->GetVekDefaultGux(), ulProductID))
        throw MakeNodeException(7668);
    return SOAP_OK;
}

int CMirrorOperations::GetGuxs(struct soap* soap, std::vector<std::string>*& servers) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    std::vector<std::wstring> names;
    if (AutomaticUpdateModeHandler* mirrors = GetSessionManagerOf(soap).GetServerGuxInterface())
        mirrors->ListMirrors(names);
    servers = soap_new_std__vectorTemplateOfstd__string(soap);
    if (!servers) throw std::bad_alloc();
    for (const std::wstring& name : names) servers->push_back(WideToUtf8(name));
    return SOAP_OK;
}
