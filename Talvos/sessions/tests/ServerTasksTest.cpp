// The server task table of a running server: "ServerTasks.xml" as the
// console's operations write it and as the start reads it, the changes of
// tasks and their nodes, and the table under concurrent use by consoles and
// agents.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include "nodes/CNodeContainer.h"
#include "scheduler/CServerTasks.h"

#include "service/CKvLocalizedException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;
using consoletest::ServerOptions;
namespace fs = std::filesystem;

// All 32 bits set. As a signed number this is -1, which is how the task file writes a NodeID that
// belongs to no node.
constexpr uint32_t kNoNode = 0xFFFFFFFF;

// A daily task whose start, read as Unix time, lies in 2033, so that its schedule does not run it
// during a test. Tests that need another schedule overwrite the fields afterwards.
Task NewTask(const std::string& name) {
    Task task;
    task.name = name;
    task.periodicity = 2;  // daily
    task.start = 2000000000;
    task.weekDays = 127;
    task.clienttimezoneoffset = -60;
    return task;
}

// Uses EXPECT because a function that returns a value cannot hold an ASSERT. A failed call is
// recorded and the caller gets whatever the result holds; a null array becomes an empty list, so
// callers can check the size without a null test.
std::vector<ExtTask> ListTasks(ConsoleClient& client, int type) {
    ExtTaskArrayResponse result;
    EXPECT_EQ(soap_call_GetTasks(client.soap(), client.endpoint(), "", type, result), SOAP_OK) << client.FaultText();
    return result.return_.array ? *result.return_.array : std::vector<ExtTask>();
}

// The names of the child elements of each ServerTask, in order.
std::vector<std::string> ChildNames(const std::string& xml) {
    std::vector<std::string> names;
    // The search covers the first ServerTask. If there is none, task is npos and substr throws
    // std::out_of_range, which fails the test.
    const size_t task = xml.find("<ServerTask>");
    const size_t end = xml.find("</ServerTask>");
    // Takes only names that follow a newline and exactly four blanks, which are the direct
    // children. For "\n    <Type>2</Type>" it yields Type, while the more deeply indented
    // CommandName inside Command is passed over. The last class ends the name at a blank, a slash
    // or a bracket, so empty elements count too.
    std::regex element("\n    <([A-Za-z]+)[ />]");
    const std::string body = xml.substr(task, end - task);
    for (std::sregex_iterator it(body.begin(), body.end(), element), last; it != last; ++it) names.push_back((*it)[1]);
    return names;
}

// The text goes in without escaping, so callers pass finished XML elements.
std::string TaskFile(const std::string& tasks) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServerTasks>\n" + tasks + "</ServerTasks>\n";
}

// Adds the same Command block to every task, so the cases differ only in the fields they pass. The
// result has no indentation, unlike the file the server writes, and so also shows that the reader
// does not depend on layout.
std::string TaskElement(const std::string& fields) {
    return "<ServerTask>" + fields +
           "<Command><CommandName>Scan</CommandName><CommandID>1</CommandID>"
           "<Parameters/></Command></ServerTask>\n";
}

// Two servers run one after the other: the first writes the file, the second is given its text as
// a data file. The inner block ends the first server before the second one starts, and only the
// text in file survives it.
TEST(ServerTasks, AnUpdateCheckTaskIsWrittenToTheFileAndReadBackAfterARestart) {
    std::string file;
    {
        ConsoleTestServer server;
        ASSERT_TRUE(server.ok()) << server.error();
        ConsoleClient client(server.SyncPort());
        ASSERT_EQ(client.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK);
        Task task = NewTask("check for updates");
        // The account is set so that the checks on the file below can prove that neither the name
        // nor the password appears there in plain text.
        task.username = "svc";
        task.password = "secret";
        struct empty out;
        ASSERT_EQ(soap_call_AddServerCheckUpdateTask(client.soap(), client.endpoint(), "", &task, &out), SOAP_OK)
            << client.FaultText();
        // Read while the server still runs, so the operation itself must have written the file and
        // not the shutdown.
        file = shelltest::ReadFile(ConsoleTestServer::DataDir() / "ServerTasks.xml");
    }
    EXPECT_EQ(ChildNames(file),
              (std::vector<std::string>{"Type", "NodeID", "TaskName", "Periodicity", "State", "TaskStartTime",
                                        "TaskLastRun", "TaskSoftwareID", "UserdefinedInterval",
                                        "UserdefinedIntervalSeconds", "WeekDays", "CreationTime", "DoCatchUp",
                                        "ClientTimezoneOffset", "TaskID", "Command"}));
    EXPECT_NE(file.find("<Type>2</Type>"), std::string::npos) << file;
    EXPECT_NE(file.find("<NodeID>-1</NodeID>"), std::string::npos) << file;
    // The first task of an empty table gets the ID 10000.
    EXPECT_NE(file.find("<TaskID>10000</TaskID>"), std::string::npos) << file;
    EXPECT_NE(file.find("<CommandName"), std::string::npos) << file;
    EXPECT_NE(file.find("<Parameters"), std::string::npos) << file;
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;
    EXPECT_EQ(file.find("svc"), std::string::npos) << file;

    ServerOptions options;
    options.dataFiles = {{"ServerTasks.xml", file}};
    ConsoleTestServer restarted(options);
    ASSERT_TRUE(restarted.ok()) << restarted.error();
    ConsoleClient client(restarted.SyncPort());
    ASSERT_EQ(client.Login(consoletest::kAdminName, restarted.AdminPassword()), SOAP_OK);
    // Type 2 is what AddServerCheckUpdateTask produces, and type 3 below is that of
    // AddSWReposUpdateTask. The empty list for 3 shows that the type was read back and not just
    // the task.
    const std::vector<ExtTask> listed = ListTasks(client, 2);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "check for updates");
    EXPECT_EQ(listed[0].id, 10000u);
    EXPECT_EQ(listed[0].NodeID, kNoNode);
    EXPECT_TRUE(ListTasks(client, 3).empty());
    Task next = NewTask("another");
    struct empty out;
    ASSERT_EQ(soap_call_AddSWReposUpdateTask(client.soap(), client.endpoint(), "", &next, &out), SOAP_OK);
    const std::vector<ExtTask> repository = ListTasks(client, 3);
    ASSERT_EQ(repository.size(), 1u);
    // The counter continues after the IDs read from the file: 10000 is in use, so the next task
    // gets 10001.
    EXPECT_EQ(repository[0].id, 10001u);
}

// None of these elements has a Type, so it is derived from the other fields. With NodeID -1 the
// TaskSoftwareID decides: 0 gives an update check, -1 the repository update, and 7 a product
// update. With NodeID 0 the task belongs to a node, although its TaskSoftwareID is 3.
TEST(ServerTasks, OldFilesGetTheirTypesAndNamesInAnyCaseAreRead) {
    const std::string file =
        TaskFile(TaskElement("<NodeID>-1</NodeID><TaskName>check</TaskName><TaskSoftwareID>0</TaskSoftwareID>"
                             "<TaskID>10003</TaskID>") +
                 TaskElement("<NodeID>-1</NodeID><TaskName>all packages</TaskName><TaskSoftwareID>-1</TaskSoftwareID>"
                             "<TaskID>10041</TaskID>") +
                 TaskElement("<nodeid>-1</nodeid><TASKNAME>package 7</TASKNAME><TaskSoftwareID>7</TaskSoftwareID>"
                             "<tasklastrun>12345</tasklastrun><TaskID>10005</TaskID>") +
                 TaskElement("<NodeID>0</NodeID><TaskName>on the root</TaskName><TaskSoftwareID>3</TaskSoftwareID>"
                             "<TaskID>10002</TaskID>"));
    ServerOptions options;
    options.dataFiles = {{"ServerTasks.xml", file}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    CServerTasks& table = *server.Manager().GetServerTasks();
    const std::pair<uint32_t, std::string> rows[] = {
        {kServerTaskCheckUpdate, "check"},
        {kServerTaskRepositoryUpdate, "all packages"},
        {kServerTaskProductUpdate, "package 7"},
        {kServerTaskOnNodes, "on the root"},
    };
    for (const auto& [type, name] : rows) {
        SCOPED_TRACE(name);
        ServerTaskList tasks;
        table.GetTasksOfType(type, tasks);
        // Exactly one task per type also proves that none of the four was sorted under a second
        // type.
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(WideToUtf8(tasks.front().TaskName), name);
    }
    ServerTaskList package;
    table.GetTasksOfType(kServerTaskProductUpdate, package);
    // The value came from an element written in lower case, so an ignored name would show here as
    // a different number.
    EXPECT_EQ(package.front().TaskLastRun, 12345);
    // The next ID follows the highest one in the file and not the last one read: 10041 stands
    // second and 10002 last, and the result is 10042.
    EXPECT_EQ(table.GetNextTaskId(), 10042u);
}

TEST(ServerTasks, ABadElementIsReportedTheFileMovedAsideAndTheServerStarts) {
    // The first element is complete. The second has no TaskID and carries a Description, and it
    // must not take the first one down with it.
    const std::string file =
        TaskFile(TaskElement("<Type>2</Type><NodeID>-1</NodeID><TaskName>kept</TaskName><TaskID>10000</TaskID>") +
                 TaskElement("<NodeID>-1</NodeID><TaskName>lost</TaskName><Description>x</Description>"));
    ServerOptions options;
    options.dataFiles = {{"ServerTasks.xml", file}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_TRUE(server.LogHasMessage(7286)) << server.Log();
    EXPECT_TRUE(server.LogContains("ServerTasks.xml")) << server.Log();
    // The original is kept under a new name, so the content that could not be read is still there
    // for the administrator.
    EXPECT_TRUE(fs::exists(ConsoleTestServer::DataDir() / "ServerTasks.xml.damaged"));
    ServerTaskList tasks;
    server.Manager().GetServerTasks()->GetTasksOfType(kServerTaskCheckUpdate, tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front().TaskName, L"kept");
}

TEST(ServerTasks, TheSchedulerSavesAChangedTreeWhileTheServerRuns) {
    ServerOptions options;
    options.dataFiles = {{"talvos.ini", "[Nodes]\nNodeSaveInterval=2\n"}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    // Makes sure that the short interval was really taken from the file. Otherwise the wait below
    // would fail for a reason that has nothing to do with the scheduler.
    ASSERT_EQ(server.Manager().GetServerSettings().GetNodeSaveInterval(), 2u);
    const fs::path nodes = ConsoleTestServer::DataDir() / "Nodes.xml";
    // The node goes straight into the container and not through a console operation, so the test
    // asks nobody for a save.
    server.Manager().GetNodeContainer()->InsertGroupNode(0, L"Saved by the scheduler", kNoNode, L"");
    // Twice the configured interval, which leaves room for one save even when the change falls
    // just after a scheduler pass.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    bool saved = false;
    while (!saved && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The file may not exist yet or may still hold an earlier state, so the loop looks for the
        // new name and not only for the file.
        saved = fs::exists(nodes) && shelltest::ReadFile(nodes).find("Saved by the scheduler") != std::string::npos;
    }
    EXPECT_TRUE(saved);
}

class ServerTaskChanges : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // started server and a logged-in client.
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_EQ(client.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK);
    }
    // Reaches the table inside this process without SOAP. Tests use it for what a console is not
    // sent, such as a stored password, and for calls from several threads.
    CServerTasks& Table() { return *server.Manager().GetServerTasks(); }

    // Must stand before client: members are built in the order of declaration, and the client
    // needs the port of a server that already exists. On destruction the client goes first.
    ConsoleTestServer server;
    ConsoleClient client{server.SyncPort()};
};

TEST_F(ServerTaskChanges, ModifyKeepsIdAndTypeAndUnknownIdsFault) {
    Task task = NewTask("import");
    SoapImportConfig config;
    config.importType = 2;
    config.adsImportSetting = 0;
    config.networkImportSetting = 1;
    struct empty out;
    ASSERT_EQ(soap_call_AddImportTask(client.soap(), client.endpoint(), "", &task, &config, &out), SOAP_OK);
    // Carries neither a type nor the import settings. After the change the task must still be
    // listed as type 5 with its three parameters, while the name is the new one.
    Task changed = NewTask("import, renamed");
    ASSERT_EQ(soap_call_ModifyTask(client.soap(), client.endpoint(), "", kNoNode, 10000, changed, &out), SOAP_OK)
        << client.FaultText();
    const std::vector<ExtTask> imports = ListTasks(client, 5);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].name, "import, renamed");
    EXPECT_EQ(imports[0].id, 10000u);
    std::vector<std::string> parameters;
    for (const auto& parameter : imports[0].command.parameters)
        parameters.push_back(parameter.name + "=" + parameter.value);
    EXPECT_EQ(parameters, (std::vector<std::string>{"ImportType=2", "ImportAdsSetting=0", "ImportNetworkSetting=1"}));

    EXPECT_NE(soap_call_DeleteTask(client.soap(), client.endpoint(), "", kNoNode, 99999, true, &out), SOAP_OK);
    EXPECT_NE(client.FaultText().find("[7659]"), std::string::npos) << client.FaultText();
    // Each expected fault is followed by a new login before the next operation is tried.
    ASSERT_EQ(client.Relogin(), SOAP_OK);
    EXPECT_NE(soap_call_ModifyTask(client.soap(), client.endpoint(), "", kNoNode, 99999, changed, &out), SOAP_OK);
    EXPECT_NE(client.FaultText().find("[7080]"), std::string::npos) << client.FaultText();
    ASSERT_EQ(client.Relogin(), SOAP_OK);
    // Running an unknown ID is not a fault, unlike deleting or changing one, and it must leave the
    // import task in place.
    EXPECT_EQ(soap_call_ExecuteTask(client.soap(), client.endpoint(), "", kNoNode, 99999, &out), SOAP_OK);
    EXPECT_EQ(ListTasks(client, 5).size(), 1u);
}

TEST_F(ServerTaskChanges, AChangedTaskKeepsItsStoredPasswordWhenTheConsoleSendsThePlaceholder) {
    Task task = NewTask("scan as svc");
    task.username = "svc";
    task.password = "stored secret";
    CSoapNodeIDs ids;
    unsigned int root = 0;
    ids.__sizepulNodeIDs = 1;
    // Points to a local variable and copies nothing, so root has to outlive the call.
    ids.pulNodeIDs = &root;
    ids.ulError = 0;
    struct empty out;
    ASSERT_EQ(soap_call_AddTask(client.soap(), client.endpoint(), "", ids, 3, task, true, &out), SOAP_OK);
    const std::vector<ExtTask> listed = ListTasks(client, 1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].password.empty());  // never sent to a console
    // A copy of the task as the console received it, with its empty password. Sending it back must
    // change the name and leave the stored password alone.
    Task changed = listed[0];
    changed.name = "scan as svc, renamed";
    ASSERT_EQ(soap_call_ModifyTask(client.soap(), client.endpoint(), "", 0, listed[0].id, changed, &out), SOAP_OK)
        << client.FaultText();
    ServerTaskList stored;
    // Read from the table itself, because the list sent to a console cannot show whether the
    // password is still there.
    Table().GetNodeTasks(0, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().TaskName, L"scan as svc, renamed");
    EXPECT_EQ(stored.front().Password, L"stored secret");
}

TEST_F(ServerTaskChanges, ARunByHandRunsAPastOneTimeTaskOnce) {
    Task task = NewTask("once, long ago");
    // Periodicity 0 makes this a one-time task, and its start lies far in the past. The schedule
    // will not pick it up, so the run seen below can only come from ExecuteTask.
    task.periodicity = 0;
    task.start = 1000;
    struct empty out;
    ASSERT_EQ(soap_call_AddServerCheckUpdateTask(client.soap(), client.endpoint(), "", &task, &out), SOAP_OK);
    EXPECT_EQ(ListTasks(client, 2).at(0).state, 3);  // not yet due, and never by its schedule
    ASSERT_EQ(soap_call_ExecuteTask(client.soap(), client.endpoint(), "", kNoNode, 10000, &out), SOAP_OK);
    // The run fails: the updater has no configuration here (message 35).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int state = 3;
    // The time is checked first, so state keeps the last value seen when the loop runs out.
    // Starting at 3, it must reach 1 for the check below to pass.
    while (std::chrono::steady_clock::now() < end && (state = ListTasks(client, 2).at(0).state) != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(state, 1);
    // The run counts even though it failed: lastRun is set.
    EXPECT_NE(ListTasks(client, 2).at(0).lastRun, 0);
}

TEST_F(ServerTaskChanges, DeletingAGroupDeletesTheTasksOfItsSubtree) {
    CNodeContainer& nodes = *server.Manager().GetNodeContainer();
    // Sales lies below Europe, and Other beside it. Each gets one task, so deleting Europe has to
    // remove two of the three and leave the one on Other.
    const uint32_t europe = nodes.InsertGroupNode(0, L"Europe", kNoNode, L"");
    const uint32_t sales = nodes.InsertGroupNode(europe, L"Sales", kNoNode, L"");
    const uint32_t other = nodes.InsertGroupNode(0, L"Other", kNoNode, L"");
    for (uint32_t node : {europe, sales, other}) {
        CSoapNodeIDs ids;
        unsigned int id = node;
        ids.__sizepulNodeIDs = 1;
        ids.pulNodeIDs = &id;
        ids.ulError = 0;
        struct empty out;
        ASSERT_EQ(soap_call_AddTask(client.soap(), client.endpoint(), "", ids, 3, NewTask("scan"), true, &out), SOAP_OK)
            << client.FaultText();
    }
    ASSERT_EQ(ListTasks(client, 1).size(), 3u);
    unsigned int error = 99;
    ASSERT_EQ(soap_call_DeleteNode(client.soap(), client.endpoint(), "", europe, error), SOAP_OK) << client.FaultText();
    const std::vector<ExtTask> left = ListTasks(client, 1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].NodeID, other);
    EXPECT_EQ(left[0].NodeName, "Other");
    // The saved file is checked as well as the list, because a task left there would come back at
    // the next start.
    EXPECT_EQ(
        shelltest::ReadFile(ConsoleTestServer::DataDir() / "ServerTasks.xml").find("<NodeID>" + std::to_string(sales)),
        std::string::npos);
}

// Three threads work on one group: one adds and deletes tasks, one reads them by way of the node
// tree, one deletes whatever it finds. A deadlock shows as a wait that runs out.
TEST_F(ServerTaskChanges, ConsolesAndAgentsUseTheTableTogetherWithoutDeadlock) {
    CNodeContainer& nodes = *server.Manager().GetNodeContainer();
    const uint32_t group = nodes.InsertGroupNode(0, L"Busy", kNoNode, L"");
    const uint32_t pc = nodes.AddComputerNode(group, L"PC1", L"pc1", kNoNode, L"", false);
    CServerTasks& table = Table();
    std::atomic<bool> stop{false};
    auto adder = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            ServerTaskData task;
            task.TaskName = L"t";
            const uint32_t id = table.AddTask(kServerTaskOnNodes, group, task, nullptr, kNoNode);
            // Tasks with an even index are deleted here and odd ones are left to the other thread,
            // so both sides have work and sometimes meet on the same task.
            if (i % 2 != 0) continue;
            try {
                table.DeleteTask(group, id);
            } catch (const CKvLocalizedException&) {
                // The other thread deleted it first.
            }
        }
    });
    auto reader = std::async(std::launch::async, [&] {
        while (!stop) {
            ServerTaskList tasks;
            // Collects from the computer upwards through its group, so the tree and the table are
            // used together while the other two threads change the table.
            nodes.CollectServerTasksOnPath(pc, tasks);
        }
    });
    auto deleter = std::async(std::launch::async, [&] {
        while (!stop) {
            ServerTaskList tasks;
            // The list is a snapshot. A task in it may be gone by the time its turn comes, which
            // is why DeleteTask may throw here.
            table.GetNodeTasks(group, tasks);
            for (const ServerTaskData& task : tasks) {
                try {
                    table.DeleteTask(group, task.TaskID);
                } catch (const CKvLocalizedException&) {
                    // The adder deleted it first.
                }
            }
        }
    });
    // Only the adder ends by itself, after 200 rounds. The other two loop until stop is set, so it
    // is the one to wait for.
    const bool finished = adder.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Set before the assertion, since a failed ASSERT returns from the test and the destructor of
    // a future from std::async waits for its thread. Without this the two endless loops would keep
    // the test from ending.
    stop = true;
    ASSERT_TRUE(finished) << "adding and deleting tasks did not end";
    EXPECT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(deleter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Passes on an exception that ended the adder early; its ready state alone would look like
    // success.
    adder.get();
}

}  // namespace
