#include "sessions/CMirrorOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/StringUtils.h"

#include <string>
#include <vector>

namespace {

const wchar_t* const kMirror = L"The update mirror";
const wchar_t* const kMirrorSettings = L"The update mirror's settings";
// The section that carries each console session's texts for the mirrors;
// made for every reply, never stored.
const wchar_t* const kUserParamSection = L"VEKUserParam";

// The settings of the mirror pages, with the session's own "VEKUserParam"
// section: the update mirror's handlers keep them (their connection list and
// "GuxGui.ini"), and this build does not have them.
BasicConfig StoredGuiSettings(CKvSession&) { CKvSession::ThrowNotAvailableYet(kMirrorSettings); }

// Stores the settings and hands the connection list to the mirror interface.
void ReplaceGuiSettings(CKvSession&, const BasicConfig&) { CKvSession::ThrowNotAvailableYet(kMirrorSettings); }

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

int CMirrorOperations::GetVekFrontendUpdateUrl(struct soap* soap, char*&) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    // The port is that of the default mirror's HTTP server, which only the
    // mirror interface knows.
    CKvSession::ThrowNotAvailableYet(kMirror);
}

int CMirrorOperations::SynchronizeGuxPackages(struct soap* soap, char*, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CKvSession::ThrowNotAvailableYet(kMirror);
}

int CMirrorOperations::GetGuxIsRunning(struct soap* soap, char*, bool&) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(kMirror);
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
    incoming.remove_section(kUserParamSection);
    // The console never saw the stored passwords: what it leaves out stays.
    KeepStoredPasswords(StoredGuiSettings(*session), incoming);
    ReplaceGuiSettings(*session, incoming);
    return SOAP_OK;
}

int CMirrorOperations::GuxGuiGetConfig(struct soap* soap, Configuration& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    BasicConfig settings = StoredGuiSettings(*session);
    RemovePasswords(settings);
    ConfigurationRecord record;
    BasicConfigToConfiguration(settings, record);
    ConfigurationToWire(soap, record, result);
    return SOAP_OK;
}

int CMirrorOperations::CheckDefaultGuxHasUpdateFilesForProduct(struct soap* soap, unsigned int, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(kMirror);
}

int CMirrorOperations::GetGuxs(struct soap* soap, std::vector<std::string>*&) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(kMirror);
}
