/*
 * Carries out the console's report requests on the CReportManager that the session manager holds.
 * A report handler goes through SessionWithRight first, which gives null without a session, so
 * that the handler returns SOAP_OK with the reply untouched, and throws when the right is lacking.
 * Lists are gathered in local vectors and converted to wire records. Rendered pages, extracted
 * files and the backup exist on disk only until they are attached to the reply. A template that is
 * added or modified is validated in full before the table is locked and changed.
 */
#include "sessions/CReportOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "scheduler/CReportManager.h"
#include "scheduler/CReportTemplate.h"
#include "scheduler/ReportSchedule.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/PermissionNames.h"
#include "service/ServerGlobals.h"

// Reading templates and reports needs the account right SHOW_REPORTS;
// changing them MODIFY_REPORTS, and a template's node must be one the user
// may browse. A refusal is 7371, with nothing changed.

namespace {

constexpr uint32_t kPermissionDenied = 7371;
constexpr uint32_t kUnknownNode = 7080;
constexpr int32_t kInvalidParameter = 87;
constexpr const wchar_t* kShowReports = L"SHOW_REPORTS";
constexpr const wchar_t* kModifyReports = L"MODIFY_REPORTS";

// Fetched anew for each request, since the manager can still be absent. The dereference relies on
// ThrowNotAvailableYet not returning.
CReportManager& Reports() {
    CKvSessionManager* manager = GetSessionManager();
    CReportManager* reports = manager ? manager->GetReportManager() : nullptr;
    if (!reports) CKvSession::ThrowNotAvailableYet(L"The report manager");
    return *reports;
}

// The session of the connection after the check of the account right; null
// for a connection without a session (which does nothing).
CKvSession* SessionWithRight(struct soap* soap, const wchar_t* right) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return nullptr;
    const std::optional<CUserAccount> own = session->GetUserAccount();
    // A session whose account cannot be found is refused in the same way as an account without the
    // right.
    if (!own || !own->m_permissions.HasPermission(right)) ThrowServerMessage(-1, kPermissionDenied);
    return session;
}

// A template as it comes from the console: a known schedule type, a node or
// virtual group that exists and that the user may browse.
ReportTemplateData CheckedTemplate(CKvSession& session, const CSoapReportTemplateData* wire) {
    if (!wire) ThrowServerMessage(-1, kUnknownNode);
    ReportTemplateData record;
    ReportTemplateDataFromWire(*wire, record);
    // The converted record is tested, but the message quotes the number as it came on the wire, so
    // the console sees the value it sent.
    if (record.ScheduleType > kHighestScheduleType) {
        CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), kInvalidParameter, nullptr, -1);
        e.OnMessage(L"ScheduleType " + std::to_wstring(wire->ScheduleType) +
                    L" is not a schedule type (0 once, 1 daily, 2 weekly, 3 monthly)");
        throw e;
    }
    // The cast comes before the sign test: -1 becomes 4294967295 here, but the test for >= 0 below
    // then stops the evaluation, so the wrapped number is never looked up as a group or a node.
    const uint32_t node = static_cast<uint32_t>(record.ServerGroupID);
    CVirtualGroupsHandler* groups = GetVirtualGroupsHandler();
    std::wstring name;
    // Virtual groups are asked first and need no entry in the node container; without a groups
    // handler only the container decides. The name is filled only because GetNodeName needs a
    // place for it.
    const bool known = record.ServerGroupID >= 0 &&
                       ((groups && groups->IsVirtualGroup(node)) || session.GetNodeContainer().GetNodeName(node, name));
    if (!known) ThrowServerMessage(-1, kUnknownNode);
    // Existence is settled before permission, so an id that is not known ends with 7080 and does
    // not reach this check.
    session.CheckNodePermission(node, gBrowseNodes);
    CReportTemplate::RefreshGroupName(record);
    return record;
}

// Converts a list from the wire, keeping its order and any duplicates. A null list gives an empty
// vector, so callers need no null test of their own; a negative value wraps, as -1 to 4294967295.
std::vector<uint32_t> Positions(const std::vector<int>* list) {
    std::vector<uint32_t> positions;
    if (list)
        for (int value : *list) positions.push_back(static_cast<uint32_t>(value));
    return positions;
}

// Sends the file and removes it from the session's folder: the open
// attachment keeps its content until the reply is written.
void AttachAndRemove(struct soap* soap, xsd__base64Binary& field, const std::wstring& path) {
    // The file is removed on both paths. Without the catch, a failed attachment would leave it
    // behind in the session's folder; the exception still goes on to the caller.
    try {
        AttachFileToReply(soap, field, path);
    } catch (...) {
        RemoveFile(path, true);
        throw;
    }
    RemoveFile(path, true);
}

}  // namespace

int CReportOperations::GetReportTemplateInfo(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                             bool bFromAllPlugins, CSoapServerReportTemplateInfosResponse& result) {
    CKvSession* session = SessionWithRight(soap, kShowReports);
    if (!session) return SOAP_OK;
    const std::vector<uint32_t> nodes = session->ResolveNodeIds({ulNodeID});
    std::vector<ServerReportInfo> infos;
    // 0xFFFFFFFF on the wire stands for any software. The other ids are widened to 64 bits so that
    // they stay non-negative: 4294967294 remains that number, where a 32-bit signed type would
    // turn it into -2.
    const int64_t software = ulSoftwareID == 0xFFFFFFFF ? CReportLibs::kAnySoftware : int64_t(ulSoftwareID);
    Reports().CollectReportInfos(nodes, software, infos, false, bFromAllPlugins);
    // The list is set up even when no infos were found, unlike in GetReportTemplates and
    // GetReports, which leave the reply's array alone in that case.
    WireListIn(soap, result.return_.array, soap_new_std__vectorTemplateOfCSoapServerReportTemplateInfo,
               L"GetReportTemplateInfo");
    ReportTemplateInfoListToWire(infos, result.return_);
    return SOAP_OK;
}

int CReportOperations::GetReportTemplates(struct soap* soap, CSoapReportTemplateDatasResponse& result) {
    if (!SessionWithRight(soap, kShowReports)) return SOAP_OK;
    std::vector<ReportTemplateData> templates;
    Reports().GetTemplates().ListTemplates(templates);
    if (templates.empty()) return SOAP_OK;
    WireListIn(soap, result.return_.array, soap_new_std__vectorTemplateOfCSoapReportTemplateData,
               L"GetReportTemplates");
    ReportTemplateDataListToWire(templates, result.return_);
    return SOAP_OK;
}

int CReportOperations::AddReportTemplate(struct soap* soap, CSoapReportTemplateData* pcSoapTemplate,
                                         int& iNewTemplateID) {
    CKvSession* session = SessionWithRight(soap, kModifyReports);
    if (!session) return SOAP_OK;
    // The check may throw, and it does so before the table is locked or touched.
    const ReportTemplateData record = CheckedTemplate(*session, pcSoapTemplate);
    CReportTemplates& templates = Reports().GetTemplates();
    // Held over both the change and the save, so that no other thread using this lock can alter
    // the table between them. The mutex is recursive, so the methods called here may lock it again
    // on this thread.
    std::lock_guard<std::recursive_mutex> table(templates.Lock());
    iNewTemplateID = templates.AddTemplate(record);
    templates.Save();
    return SOAP_OK;
}

int CReportOperations::RenameReportTemplate(struct soap* soap, int iReportTemplateID, char* pcNewName, struct empty*) {
    if (!SessionWithRight(soap, kModifyReports)) return SOAP_OK;
    Reports().GetTemplates().RenameTemplate(iReportTemplateID, WireText(pcNewName));
    return SOAP_OK;
}

int CReportOperations::DeleteReportTemplate(struct soap* soap, int iReportTemplateID, struct empty*) {
    if (!SessionWithRight(soap, kModifyReports)) return SOAP_OK;
    Reports().GetTemplates().DeleteTemplate(iReportTemplateID);
    return SOAP_OK;
}

int CReportOperations::ModifyTemplate(struct soap* soap, int iReportTemplateID, CSoapReportTemplateData* pcTemplateData,
                                      struct empty*) {
    CKvSession* session = SessionWithRight(soap, kModifyReports);
    if (!session) return SOAP_OK;
    CReportTemplates& templates = Reports().GetTemplates();
    templates.GetTemplate(iReportTemplateID);  // 7244 before anything else
    // Checked against the same rules as a new template, so a modification cannot bring in a node
    // or schedule type that AddReportTemplate would refuse.
    const ReportTemplateData record = CheckedTemplate(*session, pcTemplateData);
    std::lock_guard<std::recursive_mutex> table(templates.Lock());
    templates.ChangeTemplate(iReportTemplateID, record);
    templates.Save();
    return SOAP_OK;
}

int CReportOperations::GetReports(struct soap* soap, int iReportTemplateID, CSoapServerReportDatasResponse& result) {
    if (!SessionWithRight(soap, kShowReports)) return SOAP_OK;
    std::vector<ReportRecord> reports;
    // The result is used without a null test, which relies on GetTemplate throwing for an unknown
    // id, as ModifyTemplate also does.
    Reports().GetTemplates().GetTemplate(iReportTemplateID)->ListReports(reports);
    if (reports.empty()) return SOAP_OK;
    WireListIn(soap, result.return_.array, soap_new_std__vectorTemplateOfCSoapServerReportData, L"GetReports");
    ServerReportDataListToWire(reports, result.return_);
    return SOAP_OK;
}

int CReportOperations::GetReportData(struct soap* soap, int iReportTemplateID, int iReportID, CSoapReportData& result) {
    if (!SessionWithRight(soap, kShowReports)) return SOAP_OK;
    ReportData data;
    Reports().GetTemplates().GetTemplate(iReportTemplateID)->LoadReportData(static_cast<uint32_t>(iReportID), data);
    ReportDataToWire(data, result);
    return SOAP_OK;
}

int CReportOperations::DeleteReports(struct soap* soap, int iReportTemplateID, std::vector<int>* pcReportIds,
                                     struct empty*) {
    if (!SessionWithRight(soap, kModifyReports)) return SOAP_OK;
    // An absent list succeeds without asking for the report manager, so it works even while that
    // is not available. An empty list is still passed on.
    if (!pcReportIds) return SOAP_OK;
    Reports().GetTemplates().RemoveTemplateReports(iReportTemplateID, Positions(pcReportIds));
    return SOAP_OK;
}

int CReportOperations::GetReportAsHtml(struct soap* soap, int iReportTemplateID, int iReportID,
                                       std::vector<int>* pcReportOrder, struct GetReportAsHtmlResponse& result) {
    CKvSession* session = SessionWithRight(soap, kShowReports);
    if (!session) return SOAP_OK;
    const std::wstring directory = session->GetSessionData().GetTempPath();
    // The page is written to the session's own temporary folder. Without pcReportOrder the
    // renderer receives an empty order.
    const std::wstring page = Reports().RenderReportToTempFile(iReportTemplateID, static_cast<uint32_t>(iReportID),
                                                               directory, Positions(pcReportOrder));
    AttachAndRemove(soap, result.cHtmlReport, page);
    return SOAP_OK;
}

int CReportOperations::GetAdditionalHtmlFileName(struct soap* soap, int iFileIndex, std::string& cFileName) {
    if (!SessionWithRight(soap, kShowReports)) return SOAP_OK;
    std::wstring name;
    Reports().GetReportTemplateArchiveEntryName(iFileIndex, name);
    cFileName = TextToWire(name);
    return SOAP_OK;
}

int CReportOperations::GetAdditionalHtmlFile(struct soap* soap, int iFileIndex,
                                             struct GetAdditionalHtmlFileResponse& result) {
    CKvSession* session = SessionWithRight(soap, kShowReports);
    if (!session) return SOAP_OK;
    const std::wstring directory = session->GetSessionData().GetTempPath();
    std::wstring path;
    // When nothing is extracted the call still succeeds, and the reply carries no attachment.
    if (!Reports().ExtractReportTemplateArchiveEntry(iFileIndex, directory, path)) return SOAP_OK;
    AttachAndRemove(soap, result.cAddFile, path);
    return SOAP_OK;
}

int CReportOperations::BackupServer(struct soap* soap, struct BackupServerResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::wstring path;
    // A failed backup is a fault (it throws); the reply then carries no file.
    if (!session->BackupServer(path)) return SOAP_OK;
    // The archive holds every secret of the server: the open attachment
    // stream keeps its bytes for the reply, the file goes at once.
    AttachAndRemove(soap, result.cServerBackupFile, path);
    return SOAP_OK;
}
