// The console operations on report templates, reports and the server backup
// through the server's SOAP port: the backup of all server data needs the
// right "All"; what lies with the report manager and the backup generator
// answers that it is not available yet, never a success or an empty list.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/PermissionNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;

enum Outcome { kPermissionDenied, kNotAvailable, kDone };

struct Row {
    const char* name;
    std::function<int(ConsoleClient&)> call;
    Outcome plainUser;      // a user with every right but "All"
    Outcome administrator;  // a user with "All"
};

class ReportOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        server.AddAccount(L"reporter", L"reporter-pw", L"");
        // Every user but the administrator holds every right of its own name,
        // "All" excepted.
        CUserPermissions all;
        all.Add(gAll);
        CUserPermissions many;
        for (const wchar_t* right : {gBrowseNodes, gServerTasks, gInsertComputers, gCreateGroups})
            many.Add(right);
        CNodeUserPermissions table;
        table.Insert(CNodeUserPermissions::ADMINISTRATOR, all);
        table.Insert(CNodeUserPermissions::ALL_USERS, many);
        ASSERT_TRUE(server.Manager().GetNodeContainer()->SetNodeUserPermissions(0, table));
    }

    void RunRows(const std::vector<Row>& rows, const std::string& user, const std::string& password,
                 Outcome Row::*expected) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " as " + user);
            ConsoleClient client(server.SyncPort());
            ASSERT_EQ(client.Login(user, password), SOAP_OK) << client.FaultText();
            const int result = row.call(client);
            const std::string fault = client.FaultText();
            if (row.*expected == kDone) {
                EXPECT_EQ(result, SOAP_OK) << fault;
                continue;
            }
            EXPECT_NE(result, SOAP_OK);
            EXPECT_EQ(client.FaultCode(), -1) << fault;
            if (row.*expected == kPermissionDenied) {
                EXPECT_NE(fault.find("[7371]"), std::string::npos) << fault;
            } else {
                EXPECT_NE(fault.find("not available yet"), std::string::npos) << fault;
            }
        }
    }

    ConsoleTestServer server;
};

TEST_F(ReportOperations, ReportsAnswerNotAvailableAndTheBackupNeedsAll) {
    const std::vector<Row> rows = {
        {"GetReportTemplateInfo",
         [](ConsoleClient& c) {
             CSoapServerReportTemplateInfosResponse r;
             return soap_call_GetReportTemplateInfo(c.soap(), c.endpoint(), "", 0, 3, false, r);
         },
         kNotAvailable, kNotAvailable},
        {"GetReportTemplates",
         [](ConsoleClient& c) {
             CSoapReportTemplateDatasResponse r;
             return soap_call_GetReportTemplates(c.soap(), c.endpoint(), "", r);
         },
         kNotAvailable, kNotAvailable},
        {"AddReportTemplate",
         [](ConsoleClient& c) {
             CSoapReportTemplateData t;
             t.SoftwarePackageID = 3;
             t.TemplateID = -1;
             t.TemplateName = "weekly";
             t.ServerGroupID = 0;
             t.InfoID = 1;
             t.Timeframe = 604800;
             t.StartTime = 0;
             t.ScheduleType = 2;
             t.HasReports = false;
             int id = 0;
             return soap_call_AddReportTemplate(c.soap(), c.endpoint(), "", &t, id);
         },
         kNotAvailable, kNotAvailable},
        {"RenameReportTemplate",
         [](ConsoleClient& c) {
             char name[] = "renamed";
             struct empty out;
             return soap_call_RenameReportTemplate(c.soap(), c.endpoint(), "", 1, name, &out);
         },
         kNotAvailable, kNotAvailable},
        {"DeleteReportTemplate",
         [](ConsoleClient& c) {
             struct empty out;
             return soap_call_DeleteReportTemplate(c.soap(), c.endpoint(), "", 1, &out);
         },
         kNotAvailable, kNotAvailable},
        {"GetReports",
         [](ConsoleClient& c) {
             CSoapServerReportDatasResponse r;
             return soap_call_GetReports(c.soap(), c.endpoint(), "", 1, r);
         },
         kNotAvailable, kNotAvailable},
        {"GetReportData",
         [](ConsoleClient& c) {
             CSoapReportData r;
             return soap_call_GetReportData(c.soap(), c.endpoint(), "", 1, 0, r);
         },
         kNotAvailable, kNotAvailable},
        {"DeleteReports",
         [](ConsoleClient& c) {
             std::vector<int> ids = {0};
             struct empty out;
             return soap_call_DeleteReports(c.soap(), c.endpoint(), "", 1, &ids, &out);
         },
         kNotAvailable, kNotAvailable},
        {"GetReportAsHtml",
         [](ConsoleClient& c) {
             GetReportAsHtmlResponse r;
             return soap_call_GetReportAsHtml(c.soap(), c.endpoint(), "", 1, 0, nullptr, r);
         },
         kNotAvailable, kNotAvailable},
        {"GetAdditionalHtmlFileName",
         [](ConsoleClient& c) {
             std::string name;
             return soap_call_GetAdditionalHtmlFileName(c.soap(), c.endpoint(), "", 0, name);
         },
         kNotAvailable, kNotAvailable},
        {"GetAdditionalHtmlFile",
         [](ConsoleClient& c) {
             GetAdditionalHtmlFileResponse r;
             return soap_call_GetAdditionalHtmlFile(c.soap(), c.endpoint(), "", 0, r);
         },
         kNotAvailable, kNotAvailable},
        {"BackupServer",
         [](ConsoleClient& c) {
             BackupServerResponse r;
             return soap_call_BackupServer(c.soap(), c.endpoint(), "", r);
         },
         kPermissionDenied, kDone},
    };
    RunRows(rows, "reporter", "reporter-pw", &Row::plainUser);
    RunRows(rows, consoletest::kAdminName, server.AdminPassword(), &Row::administrator);
}

TEST_F(ReportOperations, AConnectionWithoutASessionIsRefused) {
    ConsoleClient client(server.SyncPort());
    BackupServerResponse r;
    EXPECT_NE(soap_call_BackupServer(client.soap(), client.endpoint(), "", r), SOAP_OK);
    EXPECT_EQ(client.FaultCode(), 5) << client.FaultText();
}

}  // namespace
