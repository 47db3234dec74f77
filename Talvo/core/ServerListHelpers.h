#pragma once
// Lists that dialogs take from the server through the connection: the
// command tasks of a set of nodes, the names of the report templates and of
// the user accounts, each in the server's order. False when a request
// failed (the connection has reported it); the list keeps what came before.

#include "ConsoleRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CServerConnection;

bool FetchCommandTasks(CServerConnection& connection, const std::vector<uint32_t>& nodeIds,
                       std::vector<CTaskRecord>& tasks);
bool FetchReportTemplates(CServerConnection& connection, std::vector<std::wstring>& names);
bool FetchUserAccounts(CServerConnection& connection, std::vector<std::wstring>& names);
