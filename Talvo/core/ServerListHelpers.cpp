#include "ServerListHelpers.h"

#include "CServerConnection.h"

bool FetchCommandTasks(CServerConnection& connection, const std::vector<uint32_t>& nodeIds,
                       std::vector<CTaskRecord>& tasks) {
    std::vector<CTaskRecord> read;
    for (const uint32_t id : nodeIds)
        if (!connection.GetCommandTasks(id, read)) return false;
    tasks.insert(tasks.end(), read.begin(), read.end());
    return true;
}

bool FetchReportTemplates(CServerConnection& connection, std::vector<std::wstring>& names) {
    std::vector<ReportTemplateRecord> templates;
    if (!connection.GetReportTemplates(templates)) return false;
    for (const ReportTemplateRecord& record : templates) names.push_back(record.templateName);
    return true;
}

bool FetchUserAccounts(CServerConnection& connection, std::vector<std::wstring>& names) {
    std::vector<UserAccountRecord> accounts;
    if (!connection.GetUserAccounts(accounts)) return false;
    for (const UserAccountRecord& account : accounts) names.push_back(account.name);
    return true;
}
