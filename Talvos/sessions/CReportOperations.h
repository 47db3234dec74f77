/*
 * Declares the handlers for report templates, finished reports, their HTML form and the backup.
 * Results come back through the reference parameters, while the int is the gSOAP status; a refusal
 * leaves as an exception, so SOAP_OK alone does not prove that anything was done.
 */
#pragma once
// The console operations on reports, report templates and the server backup.

#include "WireHandlers.h"

class CReportOperations : public virtual WireHandlers {
public:
    ~CReportOperations() override = default;

    int GetReportTemplateInfo(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID, bool bFromAllPlugins,
                              CSoapServerReportTemplateInfosResponse& result) override;
    int GetReportTemplates(struct soap* soap, CSoapReportTemplateDatasResponse& result) override;
    // iNewTemplateID is written only once the template has passed its checks and been added;
    // without a session it keeps the caller's value.
    int AddReportTemplate(struct soap* soap, CSoapReportTemplateData* pcSoapTemplate, int& iNewTemplateID) override;
    int RenameReportTemplate(struct soap* soap, int iReportTemplateID, char* pcNewName, struct empty* out) override;
    int DeleteReportTemplate(struct soap* soap, int iReportTemplateID, struct empty* out) override;
    int ModifyTemplate(struct soap* soap, int iReportTemplateID, CSoapReportTemplateData* pcTemplateData,
                       struct empty* out) override;
    int GetReports(struct soap* soap, int iReportTemplateID, CSoapServerReportDatasResponse& result) override;
    int GetReportData(struct soap* soap, int iReportTemplateID, int iReportID, CSoapReportData& result) override;
    // pcReportIds may be null, and then nothing is deleted.
    int DeleteReports(struct soap* soap, int iReportTemplateID, std::vector<int>* pcReportIds,
                      struct empty* out) override;
    int GetReportAsHtml(struct soap* soap, int iReportTemplateID, int iReportID, std::vector<int>* pcReportOrder,
                        struct GetReportAsHtmlResponse& result) override;
    // The same iFileIndex is used for both calls: this one gives the archive entry's name, the
    // next one sends its content.
    int GetAdditionalHtmlFileName(struct soap* soap, int iFileIndex, std::string& cFileName) override;
    int GetAdditionalHtmlFile(struct soap* soap, int iFileIndex, struct GetAdditionalHtmlFileResponse& result) override;
    int BackupServer(struct soap* soap, struct BackupServerResponse& result) override;
};
