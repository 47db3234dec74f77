#include "sessions/CImportOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CSshKeyStore.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/WireConversions.h"

#include "service/NetTools.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFileNotCreated = 7115;
constexpr uint32_t kBrowserNotRunning = 7755;

}  // namespace

// ---- Host lists -----------------------------------------------------------------

int CImportOperations::PrepareImportHostList(struct soap* soap, char* pcFileName, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring fileName = WireText(pcFileName);
    ReleaseRequest(soap);
    if (session) PrepareUploadFile(soap, session->PrepareImportHostList(fileName));
    return SOAP_OK;
}

int CImportOperations::ImportHostList(struct soap* soap, struct xsd__base64Binary /*cData*/, char* pcFileName,
                                      std::vector<CAddRemoveNodeInfo>*& ret) {
    ret = nullptr;
    // The attachment is in the prepared file by now; nothing more may be
    // written through this connection's upload state.
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring fileName = WireText(pcFileName);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    try {
        const std::vector<AddRemoveNodeRecord> records = session->ImportHostList(fileName);
        ret = soap_new_std__vectorTemplateOfCAddRemoveNodeInfo(soap, -1);
        if (!ret) return SOAP_EOM;
        AddRemoveNodeInfoListToWire(records, *ret);
    } catch (...) {
        // The uploaded list is not kept, read or not.
        if (IsPlainFileName(fileName)) ::unlink(WideToUtf8(session->GetUploadFilePath(fileName)).c_str());
        throw;
    }
    return SOAP_OK;
}

// ---- Directory service and network neighbourhood ----------------------------------

int CImportOperations::ImportADS(struct soap* soap, int eAddInfo, std::vector<CAddRemoveNodeInfo>*& ret) {
    ret = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    const std::vector<AddRemoveNodeRecord> records = session->ImportADS(static_cast<uint32_t>(eAddInfo));
    ret = soap_new_std__vectorTemplateOfCAddRemoveNodeInfo(soap, -1);
    if (!ret) return SOAP_EOM;
    AddRemoveNodeInfoListToWire(records, *ret);
    return SOAP_OK;
}

int CImportOperations::GetADSStructureData(struct soap* soap, std::vector<SoapOUListEntry>*& ret) {
    ret = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    const std::vector<std::pair<std::wstring, std::wstring>> containers = session->GetADSStructureData();
    ret = soap_new_std__vectorTemplateOfSoapOUListEntry(soap, -1);
    if (!ret) return SOAP_EOM;
    for (const auto& [path, description] : containers) {
        SoapOUListEntry entry;
        entry.m_adsPath = WideToUtf8(path);
        entry.m_description = WideToUtf8(description);
        ret->push_back(entry);
    }
    return SOAP_OK;
}

int CImportOperations::ImportNetworkNeighbourhood(struct soap* soap, bool importAll,
                                                  std::vector<CAddRemoveNodeInfo>*& ret) {
    ret = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    // The server would browse with its own credentials: the import rights
    // first, then whether this computer's browser service (nmbd) runs.
    session->CheckImportRights();
    if (!IsServiceRunning(L"Browser")) ThrowServerMessage(-1, kBrowserNotRunning);
    const std::vector<AddRemoveNodeRecord> records = session->ImportNetworkNeighbourhood(importAll);
    ret = soap_new_std__vectorTemplateOfCAddRemoveNodeInfo(soap, -1);
    if (!ret) return SOAP_EOM;
    AddRemoveNodeInfoListToWire(records, *ret);
    return SOAP_OK;
}

// ---- SSH keys -------------------------------------------------------------------------

int CImportOperations::PrepareSendSSHKeyFile(struct soap* soap, std::string cPassword, char*& cKeyIdentifier) {
    cKeyIdentifier = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring passPhrase = WireText(cPassword);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    const CSshKeyStore store;
    std::wstring keyPath;
    const std::wstring identifier = store.CreateKey(passPhrase, keyPath);
    try {
        PrepareUploadFile(soap, keyPath);
    } catch (...) {
        store.Remove(identifier);
        throw;
    }
    cKeyIdentifier = ReplyText(soap, identifier);
    return SOAP_OK;
}

int CImportOperations::SendSSHKeyFile(struct soap* soap, char* cKeyIdentifier, struct xsd__base64Binary /*cData*/,
                                      struct empty* /*out*/) {
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    const std::wstring identifier = WireText(cKeyIdentifier);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    const CSshKeyStore store;
    std::wstring keyPath, passPhrase;
    if (!store.Resolve(identifier, keyPath, passPhrase)) ThrowServerMessage(-1, kFileNotCreated, identifier);
    // A key that never arrived (no prepared upload on this connection) is
    // of no use to an installation.
    struct stat info {};
    if (::stat(WideToUtf8(keyPath).c_str(), &info) != 0 || info.st_size == 0) {
        store.Remove(identifier);
        ThrowServerMessage(-1, kFileNotCreated, identifier);
    }
    return SOAP_OK;
}
