#include "sessions/CNodeDataOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvExceptionBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CXmlStorage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNoSession = 5;
constexpr uint32_t kFailed = 1208;
// A failure of the common library while a modification or configuration set is read.
constexpr uint32_t kCommonLibraryFailure = 30018;
constexpr uint32_t kRequestFailed = 33;

// The configuration tree of an XML text that a request carries; false when
// there is none or it does not parse.
bool ParseConfig(const CSoapDynamicByteArray* data, CConfigTree& tree) {
    if (!data || !data->pchData || data->__sizepchData <= 0) return false;
    return CXmlStorage::LoadFromBuffer(tree, reinterpret_cast<const char*>(data->pchData),
                                       static_cast<size_t>(data->__sizepchData));
}

// Both parts of a data-set reply, made fresh in the reply's context.
void CreateReplyParts(struct soap* soap, CCompleteConfigData& result) {
    result.mpcInheritableData = soap_new_CInheritableDataRet(soap);
    result.mpcTemplate = soap_new_Configuration(soap);
}

std::vector<uint32_t> IdsOf(const std::vector<unsigned int>& ids) {
    return std::vector<uint32_t>(ids.begin(), ids.end());
}

// A data set written to computers: the request's XML is read before the
// request is released; the answer is kNoSession without a session, kFailed
// when the XML does not parse, else the error code of the write (session,
// data) -> bool.
template <class Write>
int WriteDataSet(struct soap* soap, const CSoapDynamicByteArray& xml, unsigned int& ulErrorCode, Write write) {
    CKvSession* session = LookupConsoleSession(soap);
    CConfigTree data;
    const bool parsed = ParseConfig(&xml, data);
    ReleaseRequest(soap);
    if (!session) {
        ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    ulErrorCode = parsed ? RunForErrorCode([&] { return write(*session, data); }) : kFailed;
    return SOAP_OK;
}

}  // namespace

// ---- Reading a node's data sets ------------------------------------------------

int CNodeDataOperations::ReadNodeData(struct soap* soap, unsigned int nodeId, unsigned int productId, DataKind kind,
                                      CCompleteConfigData& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    CreateReplyParts(soap, result);
    if (!session) {
        result.mpcInheritableData->ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    uint32_t id = nodeId;
    session->PrepareNodeDataRead(id, productId, kind == DataKind::Configuration);
    const int readKind = kind == DataKind::Setup ? 0 : kind == DataKind::Configuration ? 1 : 2;
    ConfigurationRecord description;
    CConfigTree inherited, effective, own;
    CInheritableDataRet& data = *result.mpcInheritableData;
    data.ulErrorCode = kFailed;
    try {
        if (!session->ReadNodeData(id, productId, readKind, description, inherited, effective, own)) return SOAP_OK;
    } catch (const CKvLocalizedException&) {
        throw;
    } catch (const CKvExceptionBase& e) {
        data.ulErrorCode = e.code;
        return SOAP_OK;
    } catch (const Exception&) {
        if (kind == DataKind::Setup) throw;
        data.ulErrorCode = kCommonLibraryFailure;
        return SOAP_OK;
    }
    ConfigurationToWire(soap, description, *result.mpcTemplate);
    const std::pair<const CConfigTree*, CSoapDynamicByteArray*> texts[] = {
        {&inherited, &data.mcParentCompleteData}, {&effective, &data.mcCompleteData}, {&own, &data.mcDeltaData}};
    for (const auto& [tree, field] : texts) {
        char* text = nullptr;
        int length = 0;
        if (!CXmlStorage::SaveToSoapString(soap, *tree, text, length)) return SOAP_OK;
        field->pchData = reinterpret_cast<unsigned char*>(text);
        field->__sizepchData = length;
    }
    data.ulErrorCode = 0;
    return SOAP_OK;
}

int CNodeDataOperations::GetNodeSetupData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                                          CCompleteConfigData& result) {
    return ReadNodeData(soap, ulNodeID, ulSoftwareNodeID, DataKind::Setup, result);
}

int CNodeDataOperations::GetNodeConfigData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                                           CCompleteConfigData& result) {
    return ReadNodeData(soap, ulNodeID, ulSoftwareNodeID, DataKind::Configuration, result);
}

int CNodeDataOperations::GetNodeModifyData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                                           CCompleteConfigData& result) {
    return ReadNodeData(soap, ulNodeID, ulSoftwareNodeID, DataKind::Modify, result);
}

int CNodeDataOperations::GetProfileInfo(struct soap* soap, unsigned int ulSoftwareNodeID,
                                        std::vector<ProfileInfo>& ret) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    ret.clear();
    if (!session) return SOAP_OK;
    for (const auto& [name, label] : session->GetProfileInfo(ulSoftwareNodeID)) {
        ProfileInfo info;
        info.profileName = WideToUtf8(name);
        info.profileLabel = WideToUtf8(label);
        ret.push_back(info);
    }
    return SOAP_OK;
}

// ---- Writing data sets ------------------------------------------------------------

int CNodeDataOperations::SetNodesSetupData(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                           unsigned int ulSoftwareNodeID, CSoapDynamicByteArray cData,
                                           unsigned int& ulErrorCode) {
    return WriteDataSet(soap, cData, ulErrorCode, [&](CKvSession& session, const CConfigTree& data) {
        return session.SetNodesSetupData(IdsOf(cNodeIds), ulSoftwareNodeID, data);
    });
}

int CNodeDataOperations::SetNodesConfigData(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                            unsigned int ulSoftwareNodeID, CSoapDynamicByteArray cData,
                                            unsigned int& ulErrorCode) {
    return WriteDataSet(soap, cData, ulErrorCode, [&](CKvSession& session, const CConfigTree& data) {
        return session.SetNodesConfigData(IdsOf(cNodeIds), ulSoftwareNodeID, data);
    });
}

int CNodeDataOperations::ModifyComputers(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                         unsigned int ulSoftwareNodeID, CSoapDynamicByteArray cData,
                                         struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    CConfigTree data;
    const bool parsed = ParseConfig(&cData, data);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    if (!parsed) ThrowServerMessage(-1, kRequestFailed);
    session->ModifyComputers(IdsOf(cNodeIds), ulSoftwareNodeID, data);
    return SOAP_OK;
}

int CNodeDataOperations::ResetAllChildren(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                          unsigned int ulSoftwareNodeID, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) session->ResetAllChildren(IdsOf(cNodeIds), ulSoftwareNodeID);
    return SOAP_OK;
}

// ---- Settings of the whole tree ---------------------------------------------------

int CNodeDataOperations::RemoveProductSettings(struct soap* soap, unsigned int ulSoftwareID, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) session->RemoveProductSettings(ulSoftwareID);
    return SOAP_OK;
}

int CNodeDataOperations::HasProductSettings(struct soap* soap, unsigned int ulSoftwareID, bool& ret) {
    ret = false;
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) ret = session->HasProductSettings(ulSoftwareID);
    return SOAP_OK;
}

int CNodeDataOperations::CopyProductSettings(struct soap* soap, unsigned int ulSoftwareNodeIDSrc,
                                             unsigned int ulSoftwareNodeIDDest, struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (session) session->CopyProductSettings(ulSoftwareNodeIDSrc, ulSoftwareNodeIDDest);
    return SOAP_OK;
}

// ---- Automatic installation and update ------------------------------------------

int CNodeDataOperations::GetAutomaticProductInstallationConfig(struct soap* soap, unsigned int ulNodeID,
                                                               NodeProductInstallationConfig& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    ProductInstallSettings settings;
    session->GetAutomaticProductInstallationConfig(ulNodeID, settings);
    CopyAutomaticInstallationConfig(settings, result);
    return SOAP_OK;
}

int CNodeDataOperations::SetAutomaticProductInstallationConfig(struct soap* soap, unsigned int ulNodeID,
                                                               NodeProductInstallationConfig* config,
                                                               struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    // A request without the record carries the record's defaults.
    const NodeProductInstallationConfig absent{};
    ProductInstallSettings settings;
    CopyAutomaticInstallationConfig(config ? *config : absent, settings);
    ReleaseRequest(soap);
    if (session) session->SetAutomaticProductInstallationConfig(ulNodeID, settings);
    return SOAP_OK;
}

int CNodeDataOperations::GetAutomaticUpdateModeNodeSettings(struct soap* soap, unsigned int ulNodeID,
                                                            AutomaticUpdateModeSettings& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    AutoUpdateSettings settings;
    std::vector<std::wstring> serverNames;
    bool testModeActivated = false;
    session->GetAutomaticUpdateModeNodeSettings(ulNodeID, settings, serverNames, testModeActivated);
    result.m_selectedServer = WideToUtf8(settings.server);
    result.m_serverNames.clear();
    for (const std::wstring& name : serverNames) result.m_serverNames.push_back(WideToUtf8(name));
    result.m_inherit = settings.inherit;
    result.m_testModeActivated = testModeActivated;
    result.m_useTestMode = settings.testMode;
    return SOAP_OK;
}

int CNodeDataOperations::SetAutomaticUpdateModeNodeSettings(struct soap* soap, unsigned int ulNodeID, bool inherit,
                                                            bool useTestMode, std::string selectedServer,
                                                            struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    AutoUpdateSettings settings;
    settings.inherit = inherit;
    settings.testMode = useTestMode;
    settings.server = WireText(selectedServer);
    ReleaseRequest(soap);
    if (session) session->SetAutomaticUpdateModeNodeSettings(ulNodeID, settings);
    return SOAP_OK;
}

// ---- Static configurations ----------------------------------------------------------

int CNodeDataOperations::GetStaticConfig(struct soap* soap, unsigned int ulID, CCompleteConfigData& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    CreateReplyParts(soap, result);
    CConfigTree config;
    if (!session->GetStaticConfig(ulID, config)) return SOAP_OK;
    char* text = nullptr;
    int length = 0;
    if (!CXmlStorage::SaveToSoapString(soap, config, text, length)) {
        result.mpcInheritableData->ulErrorCode = kFailed;
        return SOAP_OK;
    }
    result.mpcInheritableData->mcCompleteData.pchData = reinterpret_cast<unsigned char*>(text);
    result.mpcInheritableData->mcCompleteData.__sizepchData = length;
    return SOAP_OK;
}

int CNodeDataOperations::SetStaticConfig(struct soap* soap, unsigned int ulID, CSoapDynamicByteArray* pcData,
                                         struct empty* /*out*/) {
    CKvSession* session = LookupConsoleSession(soap);
    CConfigTree config;
    const bool parsed = ParseConfig(pcData, config);
    ReleaseRequest(soap);
    // A text that does not parse changes nothing.
    if (session && parsed) session->SetStaticConfig(ulID, config);
    return SOAP_OK;
}
