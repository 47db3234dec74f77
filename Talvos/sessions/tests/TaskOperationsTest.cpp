// The console operations on server tasks through the server's SOAP port:
// the right SERVERTASKS is required on every node named and, for the
// server's own tasks and for listings, on the root; then the server task
// table does the work.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/PermissionNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;

// Used in two ways: SetUp takes it as the sign that InsertGroupNode failed, and the task calls
// send it as the node id of a task that belongs to the server itself rather than to a node.
constexpr uint32_t kNoNode = 0xFFFFFFFF;
// What a row answers.
enum Outcome { kDone, kPermissionDenied, kUnknownTask };

// Gives the users these rights on the node (the node's own table).
void SetNodeRights(ConsoleTestServer& server, uint32_t node, const std::map<uint32_t, std::wstring>& rights) {
    CNodeUserPermissions table;
    for (const auto& [user, text] : rights) {
        CUserPermissions set;
        set.FromString(text);
        table.Insert(user, set);
    }
    // A fatal gtest assertion can only stand in a function that returns void, so this helper
    // cannot hand a result back to SetUp.
    ASSERT_TRUE(server.Manager().GetNodeContainer()->SetNodeUserPermissions(node, table));
}

// Leaves the id and the times at the defaults of Task. It returns a fresh object on each call, so
// no row can change the task that another row sends.
Task NewTask() {
    Task task;
    task.name = "nightly scan";
    task.command.name = "Scan";
    task.username = "svc";
    task.password = "secret";
    return task;
}

using Operation = std::function<int(ConsoleClient&)>;

// One call with its two expected answers. RunRows gets a pointer to one of the two Outcome
// members, so the same table can serve a user with the right and a user without it.
struct Row {
    const char* name;
    Operation call;
    Outcome withoutRight;  // for a user without SERVERTASKS
    Outcome withRight;     // for a user with it
};

// gtest builds a new fixture for each test, so each starts with its own server object. The
// accounts differ in where they hold SERVERTASKS: plain nowhere, tasker on the root and on Berlin,
// grouptasker on Berlin alone.
class TaskOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        // The accounts and the group come before the rights, because the tables are keyed by the
        // account ids and Berlin's table needs the id of the group.
        plainId = server.AddAccount(L"plain", L"plain-pw", L"");
        taskerId = server.AddAccount(L"tasker", L"tasker-pw", L"");
        groupTaskerId = server.AddAccount(L"grouptasker", L"grouptasker-pw", L"");
        berlin = server.Manager().GetNodeContainer()->InsertGroupNode(0, L"Berlin", kNoNode, L"");
        ASSERT_NE(berlin, kNoNode);
        // On the root ALL_USERS may only browse, and grouptasker has no entry, so a call that
        // needs SERVERTASKS on node 0 must fail for that account as it does for plain.
        SetNodeRights(server, 0,
                      {{CNodeUserPermissions::ADMINISTRATOR, gAll},
                       {CNodeUserPermissions::ALL_USERS, gBrowseNodes},
                       {taskerId, std::wstring(gBrowseNodes) + L"," + gServerTasks}});
        // Berlin gets a table of its own, which names tasker again and adds grouptasker.
        SetNodeRights(server, berlin,
                      {{CNodeUserPermissions::ADMINISTRATOR, gAll},
                       {CNodeUserPermissions::ALL_USERS, gBrowseNodes},
                       {taskerId, std::wstring(gBrowseNodes) + L"," + gServerTasks},
                       {groupTaskerId, std::wstring(gBrowseNodes) + L"," + gServerTasks}});
    }

    // Runs every row as the user (a new login per row: a fault ends the
    // session). A refusal is the fault of code -1 with message 7371; a task
    // that the node does not have the fault with 7080 (change) or 7659
    // (deletion).
    void RunRows(const std::vector<Row>& rows, const std::string& user, const std::string& password,
                 Outcome Row::*expected) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " as " + user);
            ConsoleClient client(server.SyncPort());
            // A failed login leaves RunRows at once and skips the remaining rows. The answers
            // below are checked with EXPECT, so one wrong row does not hide the others.
            ASSERT_EQ(client.Login(user, password), SOAP_OK) << client.FaultText();
            const int result = row.call(client);
            const std::string fault = client.FaultText();
            // Reads the column that the caller chose: with &Row::withRight the row "ModifyTask of
            // the root" gives kDone, with &Row::withoutRight kPermissionDenied.
            switch (row.*expected) {
            case kDone: EXPECT_EQ(result, SOAP_OK) << fault; break;
            case kPermissionDenied:
                EXPECT_EQ(client.FaultCode(), -1) << fault;
                EXPECT_NE(fault.find("[7371]"), std::string::npos) << fault;
                break;
            case kUnknownTask:
                EXPECT_EQ(client.FaultCode(), -1) << fault;
                // A row does not say whether it changes or deletes, so either message number is
                // accepted.
                EXPECT_TRUE(fault.find("[7080]") != std::string::npos || fault.find("[7659]") != std::string::npos)
                    << fault;
                break;
            }
        }
    }

    ConsoleTestServer server;
    uint32_t plainId = 0;
    uint32_t taskerId = 0;
    uint32_t groupTaskerId = 0;
    uint32_t berlin = kNoNode;
};

// The vector is this function's own copy, so the pointer put into ids stays valid until the call
// has returned. An empty list goes out as a null pointer with size 0.
int AddTask(ConsoleClient& c, std::vector<unsigned int> nodes, bool store) {
    CSoapNodeIDs ids;
    ids.__sizepulNodeIDs = static_cast<int>(nodes.size());
    ids.pulNodeIDs = nodes.empty() ? nullptr : nodes.data();
    ids.ulError = 0;
    struct empty out;
    return soap_call_AddTask(c.soap(), c.endpoint(), "", ids, 3, NewTask(), store, &out);
}

// The task id is fixed at 10000, so the answer depends on the node: 0 has such a task once an
// AddTask row has stored it, kNoNode has none.
int ModifyTask(ConsoleClient& c, unsigned int node) {
    struct empty out;
    return soap_call_ModifyTask(c.soap(), c.endpoint(), "", node, 10000, NewTask(), &out);
}

// The rows pass true for remove only together with kNoNode, so none of them takes away a task that
// AddTask stored.
int DeleteTask(ConsoleClient& c, unsigned int node, bool remove) {
    struct empty out;
    return soap_call_DeleteTask(c.soap(), c.endpoint(), "", node, 10000, remove, &out);
}

// Executing differs from changing and deleting: with the right on the root, an id that the server
// lacks still counts as success.
int ExecuteTask(ConsoleClient& c, unsigned int node) {
    struct empty out;
    return soap_call_ExecuteTask(c.soap(), c.endpoint(), "", node, 10000, &out);
}

TEST_F(TaskOperations, EveryTaskOperationNeedsServerTasksOnItsNodes) {
    // The order of the rows matters: "AddTask on the root" must run before the rows that change or
    // delete task 10000 of node 0, or those would find no such task.
    const std::vector<Row> rows = {
        {"GetTasks",
         [](ConsoleClient& c) {
             ExtTaskArrayResponse result;
             return soap_call_GetTasks(c.soap(), c.endpoint(), "", 1, result);
         },
         kPermissionDenied, kDone},
        // Task 10000 of the root, which the rows below change.
        {"AddTask on the root", [](ConsoleClient& c) { return AddTask(c, {0}, true); }, kPermissionDenied, kDone},
        {"AddTask without storing still checks", [](ConsoleClient& c) { return AddTask(c, {0}, false); },
         kPermissionDenied, kDone},
        {"AddTask on no node checks nothing and adds nothing", [](ConsoleClient& c) { return AddTask(c, {}, true); },
         kDone, kDone},
        {"ModifyTask of the root", [](ConsoleClient& c) { return ModifyTask(c, 0); }, kPermissionDenied, kDone},
        {"ModifyTask of a server task the server lacks", [](ConsoleClient& c) { return ModifyTask(c, kNoNode); },
         kPermissionDenied, kUnknownTask},
        {"DeleteTask of a server task the server lacks", [](ConsoleClient& c) { return DeleteTask(c, kNoNode, true); },
         kPermissionDenied, kUnknownTask},
        {"DeleteTask that removes nothing still checks", [](ConsoleClient& c) { return DeleteTask(c, 0, false); },
         kPermissionDenied, kDone},
        {"ExecuteTask of an unknown task", [](ConsoleClient& c) { return ExecuteTask(c, kNoNode); }, kPermissionDenied,
         kDone},
        {"AddServerCheckUpdateTask",
         [](ConsoleClient& c) {
             // This call takes the task by address and so needs a named object, while AddTask can
             // pass the temporary from NewTask directly.
             Task task = NewTask();
             struct empty out;
             return soap_call_AddServerCheckUpdateTask(c.soap(), c.endpoint(), "", &task, &out);
         },
         kPermissionDenied, kDone},
        {"AddSWReposUpdateTask",
         [](ConsoleClient& c) {
             Task task = NewTask();
             struct empty out;
             return soap_call_AddSWReposUpdateTask(c.soap(), c.endpoint(), "", &task, &out);
         },
         kPermissionDenied, kDone},
        {"AddSWReposProductUpdateTask",
         [](ConsoleClient& c) {
             Task task = NewTask();
             struct empty out;
             return soap_call_AddSWReposProductUpdateTask(c.soap(), c.endpoint(), "", &task, 3, &out);
         },
         kPermissionDenied, kDone},
        {"AddImportTask",
         [](ConsoleClient& c) {
             Task task = NewTask();
             SoapImportConfig config;
             config.importType = 2;
             config.adsImportSetting = 0;
             config.networkImportSetting = 1;
             struct empty out;
             return soap_call_AddImportTask(c.soap(), c.endpoint(), "", &task, &config, &out);
         },
         kPermissionDenied, kDone},
    };
    // plain goes first. Its AddTask rows on the root are refused, so the task that the ModifyTask
    // row of tasker finds comes from tasker's own AddTask row.
    RunRows(rows, "plain", "plain-pw", &Row::withoutRight);
    RunRows(rows, "tasker", "tasker-pw", &Row::withRight);
}

TEST_F(TaskOperations, TheServersOwnTasksNeedTheRightOnTheRootNotOnAGroup) {
    // berlin is a member, so a lambda could reach it only through this. The local copy can be
    // captured by value.
    const unsigned int group = berlin;
    // Only withRight is read in this test, so the first outcome of each row has no effect here.
    const std::vector<Row> rows = {
        {"AddTask on the group", [group](ConsoleClient& c) { return AddTask(c, {group}, true); }, kDone, kDone},
        {"AddTask on the group and the root",
         [group](ConsoleClient& c) {
             // One node without the right refuses the whole request: the group alone is accepted,
             // but the group together with node 0 is not.
             return AddTask(c, {group, 0}, false);
         },
         kDone, kPermissionDenied},
        {"ModifyTask of the group", [group](ConsoleClient& c) { return ModifyTask(c, group); }, kDone, kDone},
        {"DeleteTask of the group", [group](ConsoleClient& c) { return DeleteTask(c, group, false); }, kDone, kDone},
        {"ModifyTask of a server task", [](ConsoleClient& c) { return ModifyTask(c, kNoNode); }, kDone,
         kPermissionDenied},
        {"DeleteTask of a server task", [](ConsoleClient& c) { return DeleteTask(c, kNoNode, true); }, kDone,
         kPermissionDenied},
        {"ExecuteTask of a server task", [](ConsoleClient& c) { return ExecuteTask(c, kNoNode); }, kDone,
         kPermissionDenied},
        {"GetTasks",
         [](ConsoleClient& c) {
             ExtTaskArrayResponse result;
             return soap_call_GetTasks(c.soap(), c.endpoint(), "", 2, result);
         },
         kDone, kPermissionDenied},
    };
    // The right is checked before the task is looked up: changing the missing task of kNoNode
    // gives kPermissionDenied here, while tasker gets kUnknownTask for the same call.
    RunRows(rows, "grouptasker", "grouptasker-pw", &Row::withRight);
}

TEST_F(TaskOperations, RequestsWithoutTheirRecordsAreRefusedClearly) {
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login("tasker", "tasker-pw"), SOAP_OK);
    struct empty out;
    // The null pointer sends a request with no task in it. The user holds the right on the root,
    // so the fault must be about the missing record and not about permission.
    EXPECT_NE(soap_call_AddServerCheckUpdateTask(client.soap(), client.endpoint(), "", nullptr, &out), SOAP_OK);
    EXPECT_EQ(client.FaultCode(), -1);
    EXPECT_NE(client.FaultText().find("no task"), std::string::npos) << client.FaultText();

    // The fault above ended the session, so without a new login the next call would fail for that
    // reason instead.
    ASSERT_EQ(client.Relogin(), SOAP_OK);
    // The task is present this time, so that the import settings are the only record missing.
    Task task = NewTask();
    EXPECT_NE(soap_call_AddImportTask(client.soap(), client.endpoint(), "", &task, nullptr, &out), SOAP_OK);
    EXPECT_EQ(client.FaultCode(), -1);
    EXPECT_NE(client.FaultText().find("no import settings"), std::string::npos) << client.FaultText();
}

TEST_F(TaskOperations, AConnectionWithoutASessionIsRefused) {
    ConsoleClient client(server.SyncPort());
    ExtTaskArrayResponse result;
    EXPECT_NE(soap_call_GetTasks(client.soap(), client.endpoint(), "", 1, result), SOAP_OK);
    // The code differs from the -1 of a refused right, so a client can tell a missing login from a
    // missing permission.
    EXPECT_EQ(client.FaultCode(), 5) << client.FaultText();
}

}  // namespace
