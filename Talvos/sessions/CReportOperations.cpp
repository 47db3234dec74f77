#include "sessions/CReportOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cstdio>

namespace {

// The report templates, the reports, their rendering and the layout archive
// belong to the report manager, which this build does not have. An operation
// of a connection without a session does nothing, as every console
// operation; one with a session answers the error.
int ReportManagerNotAvailable(struct soap* soap) {
    if (!LookupConsoleSession(soap)) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(L"The report manager");
}

}  // namespace

int CReportOperations::GetReportTemplateInfo(struct soap* soap, unsigned int, unsigned int, bool,
                                             CSoapServerReportTemplateInfosResponse&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetReportTemplates(struct soap* soap, CSoapReportTemplateDatasResponse&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::AddReportTemplate(struct soap* soap, CSoapReportTemplateData*, int&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::RenameReportTemplate(struct soap* soap, int, char*, struct empty*) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::DeleteReportTemplate(struct soap* soap, int, struct empty*) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::ModifyTemplate(struct soap* soap, int, CSoapReportTemplateData*, struct empty*) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetReports(struct soap* soap, int, CSoapServerReportDatasResponse&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetReportData(struct soap* soap, int, int, CSoapReportData&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::DeleteReports(struct soap* soap, int, std::vector<int>*, struct empty*) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetReportAsHtml(struct soap* soap, int, int, std::vector<int>*, struct GetReportAsHtmlResponse&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetAdditionalHtmlFileName(struct soap* soap, int, std::string&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::GetAdditionalHtmlFile(struct soap* soap, int, struct GetAdditionalHtmlFileResponse&) {
    return ReportManagerNotAvailable(soap);
}

int CReportOperations::BackupServer(struct soap* soap, struct BackupServerResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::wstring path;
    // A failed backup is a fault (it throws); the reply then carries no file.
    if (!session->BackupServer(path)) return SOAP_OK;
    // The archive holds every secret of the server: the open attachment
    // stream keeps its bytes for the reply, the file goes at once.
    try {
        AttachFileToReply(soap, result.cServerBackupFile, path);
    } catch (...) {
        std::remove(WideToUtf8(path).c_str());
        throw;
    }
    std::remove(WideToUtf8(path).c_str());
    return SOAP_OK;
}
