// The task items and their lists against a server of the test: the column
// texts of both tables, the lists of kinds 0, 1 and 3 with the entity
// filter, run now, delete (one and many), the schedule change through the
// sheet and the list updates of changed and removed tasks.

#include "CComputerNode.h"
#include "CProductNode.h"
#include "CRootGroupNode.h"
#include "CServerTasksView.h"
#include "CTaskNode.h"
#include "CTaskResultViewer.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "SnapInUtilities.h"
#include "TaskMessageIds.h"
#include "TaskSchedule.h"
#include "ConsoleMessageIds.h"

#include "corlibw/TimeUtils.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the console against a scripted server and compares three things: the rows shown, the
// message boxes raised and the requests sent. The fixture's handlers answer from the task vectors
// and note a request as a short text line, so a test usually clears the notes, acts, and then
// compares the lines. Show fills a task view into the console's result list, and the cookies of
// the rows lead back to the task items the tests act on. The task sheet is replaced by a function
// where a schedule change is tested. Sheet runner, view makers and current view outlast a console,
// so they are put back afterwards.
std::wstring T(uint32_t id) { return FormatText(id); }

// A task as the server describes it. The entity is what the task acts on and is what a product's
// list filters by; the node is the one named in later run, change and delete requests.
struct WireTask {
    uint32_t id;
    std::string name;
    int periodicity;
    uint32_t entity;
    uint32_t node;
    bool inherited = false;
    int state = 0;
};

// Periodicity and state are used directly as indexes into the two name tables, so they must stay
// within 0 to 5 and 0 to 3. What no test varies is fixed here, such as the interval of 50 hours
// and 90 seconds, which a list shows as 2 days, 2 hours and 1 minute.
std::string TaskXml(const WireTask& t) {
    static const char* kPeriods[] = {"ONE-TIME", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "USERDEFINED"};
    static const char* kStates[] = {"TASK-EXEC-SUCCESS", "TASK-EXEC-FAILURE", "TASK-EXEC-RUNNING",
                                    "TASK-EXEC-NOT-TIME"};
    return "<array xsi:type=\"ExtTask\"><name>" + t.name + "</name><id>" + std::to_string(t.id) +
           "</id><command><name>scan</name></command><periodicity>" + kPeriods[t.periodicity] +
           "</periodicity><state>" + kStates[t.state] +
           "</state><start>3600</start><lastRun>0</lastRun><username></username><password></password>"
           "<entity-id>" +
           std::to_string(t.entity) +
           "</entity-id><userdefinedInterval>50</userdefinedInterval>"
           "<userdefinedIntervalSeconds>90</userdefinedIntervalSeconds><weekDays>127</weekDays>"
           "<creationTime>0</creationTime><doCatchUp>true</doCatchUp>"
           "<clienttimezoneoffset>0</clienttimezoneoffset><NodeName>Berlin</NodeName><NodeID>" +
           std::to_string(t.node) + "</NodeID><inheritedTask>" + (t.inherited ? "true" : "false") +
           "</inheritedTask></array>";
}

// An empty vector still gives a complete answer with no tasks in it, which differs from a fault.
std::string TaskList(const std::vector<WireTask>& tasks) {
    std::string body = "<ExtTaskArrayResponse><return>";
    for (const WireTask& t : tasks) body += TaskXml(t);
    return body + "</return></ExtTaskArrayResponse>";
}

// The number inside the first element of that name.
std::string Value(const std::string& request, const std::string& element) {
    // The closing bracket is part of the search, so "<name>" does not match a longer element name,
    // and an element written with attributes is not found. "<taskType>5</taskType>" gives "5", and
    // a missing element gives an empty text.
    const std::string open = "<" + element + ">";
    const size_t at = request.find(open);
    if (at == std::string::npos) return "";
    const size_t from = at + open.size();
    return request.substr(from, request.find('<', from) - from);
}

// Holds a scripted server and a console connected to it for one test. The handlers share the task
// vectors, the two failure switches and the notes with the test; the mutex guards the notes, which
// the test reads and clears while the server may be answering. The order of the members matters:
// the directory exists before the registry path made from it, and the console is declared after
// the server it talks to.
struct TaskNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // The files carry the server's port and must exist before the console is made and
        // connects.
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        ScriptLogin(server);
        server.On("GetTasks", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const int type = std::stoi(Value(request, "taskType"));
            // Noted before the check for a failure, so a refused request appears in the notes too.
            requests.push_back("GetTasks " + std::to_string(type));
            if (type == failingType) return FaultServer::Fault("Server", "refused", 7371);
            std::vector<WireTask> tasks;
            // Integer division gives the type from the id: 4001 / 1000 is 4, so that task is
            // returned for type 4 alone.
            for (const WireTask& t : serverTasks)
                if (static_cast<int>(t.id / 1000) == type) tasks.push_back(t);
            return TaskList(tasks);
        });
        server.On("GetCommandTasks", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back("GetCommandTasks " + Value(request, "ulNodeID"));
            return TaskList(commandTasks);
        });
        for (const char* operation : {"ExecuteTask", "DeleteTask", "ModifyTask"}) {
            const std::string name = operation;
            // The name is captured by value because the handler is called long after this pass of
            // the loop has ended.
            server.On(name, [this, name](const std::string& request) {
                std::lock_guard<std::mutex> lock(mutex);
                // A line reads operation, node id, task id, and then what the operation adds:
                // "DeleteTask 12 7 true" or "ModifyTask 12 7 Renamed TASK-EXEC-NOT-TIME".
                std::string line = name + " " + Value(request, "ulNodeID") + " " + Value(request, "uiTaskID");
                if (name == "DeleteTask") line += " " + Value(request, "bIsServerOrAgentTask");
                if (name == "ModifyTask") line += " " + Value(request, "name") + " " + Value(request, "state");
                requests.push_back(line);
                if (name == "DeleteTask" && Value(request, "uiTaskID") == std::to_string(refusedTask))
                    return FaultServer::Fault("Server", "refused", 7371);
                return std::string("<empty/>");
            });
        }
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"someone", L"pw"), S_OK);
        // Boxes and requests of the login are dropped, so a test starts counting from zero.
        console->services.boxes.clear();
        Clear();
    }
    void TearDown() override {
        // The views go before the console they were made for, and the console goes while the
        // server still exists, since that member is destroyed after this method. The last line
        // takes out a sheet runner whose captured locals have ended with the test body.
        views.clear();
        console.reset();
        SetTaskSheetRunner({});
    }

    CHeadlessView& View() { return console->host.View(0); }
    // A view of the kind filled into the console's result list.
    CServerTasksView& Show(int32_t kind, uint32_t nodeId = 12, uint32_t filter = CServerTasksView::kAllEntities) {
        // The rows still hold addresses of the items of the view shown before, so they are removed
        // before the next view fills the list. Earlier views stay in the vector until TearDown,
        // and as each is held by pointer, a reference returned by an earlier call stays valid when
        // the vector grows.
        View().ResultData()->DeleteAllRsltItems();
        views.push_back(std::make_unique<CServerTasksView>(console->snapIn, nodeId, nullptr, kind, filter));
        CServerTasksView& view = *views.back();
        while (!View().Columns().empty()) View().Header()->DeleteColumn(0);
        view.InsertColumns(&View());
        view.Fill(&View());
        return view;
    }
    std::vector<std::wstring> Column(int column) {
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < View().Results().size(); ++i) texts.push_back(View().ResultText(i, column));
        return texts;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy made under the lock, so a comparison does not run against a vector that a
        // handler is still filling.
        return requests;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }
    // The task ids of the selected rows of the console's list.
    std::vector<uint32_t> SelectedTaskIds() {
        std::vector<uint32_t> ids;
        for (const auto& row : View().Results()) {
            // The cookie is first taken as the common base and then cast with a check, so a
            // selected row that is not a task is passed over.
            auto* task = dynamic_cast<CTaskNode*>(reinterpret_cast<CBaseNodeItem*>(row.cookie));
            if (task && (row.state & LVIS_SELECTED)) ids.push_back(task->Record().id);
        }
        return ids;
    }

    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::mutex mutex;
    // A server task's type is its id / 1000.
    std::vector<WireTask> serverTasks = {{2001, "Check update", 2, 0, 0xFFFFFFFF},
                                         {3001, "Repository", 1, 0, 0xFFFFFFFF},
                                         {4001, "Product update", 4, 17, 0xFFFFFFFF},
                                         {5001, "Import", 3, 0, 0xFFFFFFFF}};
    // The first task acts on entity 0 and belongs to node 12; the second acts on entity 17 and is
    // inherited from node 0. These differences drive the filter, image, delete and double-click
    // tests.
    std::vector<WireTask> commandTasks = {{7, "Scan", 5, 0, 12}, {8, "Inherited scan", 2, 17, 0, true}};
    // No type is -1 and no task here has the id 0, so both switches are off until a test sets
    // them.
    int failingType = -1;
    uint32_t refusedTask = 0;
    std::vector<std::string> requests;
    std::unique_ptr<TestConsole> console;
    std::vector<std::unique_ptr<CServerTasksView>> views;
};

TEST(TaskColumns, TheTextsOfEachField) {
    LoadTestCatalogue();
    struct DaysCase {
        int32_t periodicity;
        uint32_t days;
        std::wstring text;
    };
    // The seven texts run from 7442 to 7448, and the full mask must give them in this order.
    const std::wstring all =
        T(7442) + L"," + T(7443) + L"," + T(7444) + L"," + T(7445) + L"," + T(7446) + L"," + T(7447) + L"," + T(7448);
    // The lowest bit belongs to the last text: 1 is 7448, 2 is 7442, 4 is 7443 and so on up to 64,
    // which is 7447. So 1 | 2 gives 7442 and then 7448, and 64 | 8 gives 7444 and then 7447. An
    // empty mask gives the text 7441.
    const DaysCase days[] = {
        {2, 127, all},
        {1, 127, all},
        {5, 1 | 2, T(7442) + L"," + T(7448)},
        {2, 64 | 8, T(7444) + L"," + T(7447)},
        {2, 0, T(7441)},
        // The periods that run on no chosen day.
        {3, 127, T(7441)},
        {0, 127, T(7441)},
        {4, 2, T(7441)},
    };
    for (const DaysCase& c : days)
        EXPECT_EQ(CTaskResultViewer::WeekDaysText(c.periodicity, c.days), c.text) << c.periodicity << " " << c.days;

    struct PeriodCase {
        int32_t periodicity, hours, seconds;
        std::wstring text;
    };
    // A user-defined period is split into days, hours and minutes: 50 hours and 90 seconds become
    // 02, 02 and 01, with the odd 30 seconds dropped. Two digits are the least, not the most, as
    // 24 * 123 hours show 123 days. A periodicity outside 0 to 5 gives an empty text.
    const PeriodCase periods[] = {
        {0, 0, 0, T(7140)},
        {1, 0, 0, T(7141)},
        {2, 0, 0, T(7142)},
        {3, 0, 0, T(7143)},
        {4, 0, 0, T(7144)},
        {5, 50, 90, FormatText(7646, {L"02", L"02", L"01"})},
        {5, 1, 1800, FormatText(7646, {L"00", L"01", L"30"})},
        {5, 24 * 123, 0, FormatText(7646, {L"123", L"00", L"00"})},
        {6, 0, 0, L""},
    };
    for (const PeriodCase& c : periods) {
        CTaskRecord task;
        task.periodicity = c.periodicity;
        task.userDefinedInterval = c.hours;
        task.userDefinedIntervalSeconds = c.seconds;
        EXPECT_EQ(CTaskResultViewer::PeriodText(task), c.text) << c.periodicity << " " << c.hours;
    }
    // A state past the known four gives an empty text instead of an error.
    const std::pair<int32_t, std::wstring> states[] = {
        {0, T(7145)}, {1, T(7146)}, {2, T(7147)}, {3, T(7148)}, {4, L""}};
    for (const auto& [state, text] : states) EXPECT_EQ(CTaskResultViewer::StateText(state), text) << state;

    CTaskRecord task;
    task.name = L"Nightly";
    task.nodeName = L"Berlin";
    task.commandName = L"scan";
    task.periodicity = 2;
    task.state = 1;
    task.start = normalizeTime(3600);
    task.creationTime = 0;
    CTaskResultViewer command(task, 1, nullptr);
    // The table of kind 1 begins with the node and shows the command but not the state. A creation
    // time of 0 is shown as the text 7569, not as a date.
    const std::vector<std::wstring> eight = {L"Berlin", L"Nightly", T(7142), SnapIn::FormatDateTime(3600),
                                             L"",       L"scan",    all,     T(7569)};
    for (int column = 0; column < 8; ++column) EXPECT_EQ(command.GetText(column), eight[static_cast<size_t>(column)]);
    task.creationTime = normalizeTime(7200);
    // Kinds 0 and 3 share one table of six columns: node, actor and command are left out and the
    // state is added. The creation time is now set, so the last column shows a date. A column
    // number past the end is answered with the text 7265.
    for (const int32_t kind : {0, 3}) {
        CTaskResultViewer server(task, kind, nullptr);
        const std::vector<std::wstring> six = {L"Nightly", T(7142), SnapIn::FormatDateTime(3600),
                                               T(7146),    all,     SnapIn::FormatDateTime(7200)};
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(server.GetText(column), six[static_cast<size_t>(column)]) << kind << " " << column;
        EXPECT_EQ(server.GetText(6), T(7265)) << "beyond the table";
    }

    struct TableCase {
        int32_t kind;
        std::vector<uint32_t> titles;
        std::vector<int32_t> widths;
    };
    const TableCase tables[] = {
        {1, {7306, 7131, 7133, 7134, 7135, 7137, 7440, 7570}, {98, 130, 97, 124, 111, 171, 171, 163}},
        {0, {7131, 7133, 7134, 7136, 7440, 7570}, {130, 97, 124, 158, 171, 163}},
        {3, {7131, 7133, 7134, 7136, 7440, 7570}, {130, 97, 124, 158, 171, 163}},
    };
    for (const TableCase& c : tables) {
        const ResultColumnTable columns = CTaskResultViewer::LocalizedColumns(c.kind);
        // Fatal, because the loop below indexes the columns by the number of expected titles.
        ASSERT_EQ(ResultColumnCount(columns), static_cast<int32_t>(c.titles.size())) << c.kind;
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(columns[i].title, T(c.titles[i])) << c.kind << " " << i;
            EXPECT_EQ(columns[i].width, c.widths[i]) << c.kind << " " << i;
        }
    }
}

TEST(TaskMessages, EveryTextOfTheTasksIsInTheCatalogue) {
    LoadTestCatalogue();
    // The inserts are for the texts that take some, such as 7646 with its days, hours and minutes.
    for (uint32_t id : kTaskMessageIds) EXPECT_NE(FormatText(id, {L"1", L"2", L"3"}), L"") << id;
}

TEST_F(TaskNodesTest, EachKindListsItsTasksThroughItsOwnRequests) {
    struct Case {
        int32_t kind;
        uint32_t filter;
        std::vector<std::string> requests;
        std::vector<std::wstring> names;
        size_t columns;
    };
    // Kind 0 joins the answers to three requests in the order 2, 3, 4, kind 3 needs one request,
    // and kind 1 asks for the command tasks of the node. The entity filter works in the console:
    // with 17 the request is the same as without it, but "Scan", which acts on entity 0, is left
    // out of the rows.
    const Case cases[] = {
        {0,
         CServerTasksView::kAllEntities,
         {"GetTasks 2", "GetTasks 3", "GetTasks 4"},
         {L"Check update", L"Repository", L"Product update"},
         6},
        {3, CServerTasksView::kAllEntities, {"GetTasks 5"}, {L"Import"}, 6},
        {1, CServerTasksView::kAllEntities, {"GetCommandTasks 12"}, {L"Scan", L"Inherited scan"}, 8},
        // A product's list: only the tasks acting on its entity.
        {1, 17, {"GetCommandTasks 12"}, {L"Inherited scan"}, 8},
    };
    for (const Case& c : cases) {
        Clear();
        Show(c.kind, 12, c.filter);
        EXPECT_EQ(Requests(), c.requests) << c.kind;
        EXPECT_EQ(View().Columns().size(), c.columns) << c.kind;
        // In the table of kind 1 the node comes first, so the task name is in column 1 and not in
        // column 0.
        EXPECT_EQ(Column(c.kind == 1 ? 1 : 0), c.names) << c.kind << " " << c.filter;
    }
    // The images tell inherited tasks apart.
    Show(1);
    ASSERT_EQ(View().Results().size(), 2u);
    EXPECT_EQ(View().Results()[0].image, 57);
    EXPECT_EQ(View().Results()[1].image, 58);
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"Berlin", L"Berlin"}));
    EXPECT_EQ(Column(2)[0], FormatText(7646, {L"02", L"02", L"01"}));
    // The actor is the registered node of the entity id (node 0 is the
    // network root); an entity the console does not hold shows nothing.
    EXPECT_EQ(Column(4), (std::vector<std::wstring>{T(MSG_NETWORK_NODE), L""}));

    // Any of the three server requests failing shows nothing.
    failingType = 3;
    Clear();
    Show(0);
    // The list gives up at the first refusal: type 4 is no longer requested, and the task already
    // received for type 2 is not shown either.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GetTasks 2", "GetTasks 3"}));
    EXPECT_TRUE(View().Results().empty());
}

TEST_F(TaskNodesTest, RunNowAndTheVerbs) {
    Show(1);
    ASSERT_EQ(View().Results().size(), 2u);
    auto* task = reinterpret_cast<CTaskNode*>(View().Results()[0].cookie);
    EXPECT_EQ(task->GetMenuID(), 471);
    ASSERT_EQ(View().SelectResults({0}), S_OK);
    for (const MMC_CONSOLE_VERB verb : {MMC_VERB_DELETE, MMC_VERB_PROPERTIES}) {
        EXPECT_TRUE(View().VerbStates(verb) & ENABLED) << verb;
        EXPECT_FALSE(View().VerbStates(verb) & HIDDEN) << verb;
    }
    // Without a console to work on, the selection is refused with an error code.
    EXPECT_EQ(task->OnSelect(nullptr, true, false), E_UNEXPECTED);
    // The item's menu offers run now; it runs the task on its node.
    const CHeadlessMenu menu = View().SelectionMenu();
    ASSERT_EQ(menu.Entries().size(), 1u);
    EXPECT_EQ(menu.Entries()[0].commandId, CTaskNode::kRunCommand);
    EXPECT_EQ(menu.Entries()[0].name, T(MSG_TASK_RUN_COMMAND));
    Clear();
    EXPECT_EQ(View().RunSelectionCommand(CTaskNode::kRunCommand), S_OK);
    // 12 is the node id the server sent with the task, and 7 is the task's own id.
    EXPECT_EQ(Requests(), std::vector<std::string>{"ExecuteTask 12 7"});
    Clear();
    bool handled = false;
    // The same command given straight to the item, without the menu, must send the same request
    // and report itself as handled.
    EXPECT_EQ(task->ProcessCommand(CTaskNode::kRunCommand, handled, CCT_RESULT), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Requests(), std::vector<std::string>{"ExecuteTask 12 7"});
    // Another command is taken and sends nothing.
    handled = false;
    task->ProcessCommand(32000, handled, CCT_RESULT);
    EXPECT_TRUE(handled);
    // The notes were not cleared since the last run, so the count of 1 means that nothing was
    // added.
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(TaskNodesTest, DeletingAsksOnceAndSendsEachSelectedTask) {
    Show(1);
    ASSERT_EQ(View().Results().size(), 2u);
    Clear();
    console->services.answer = IDNO;
    ASSERT_EQ(View().SelectResults({0}), S_OK);
    View().DeleteSelection();
    ASSERT_EQ(console->services.boxes.size(), 1u);
    EXPECT_EQ(console->services.boxes[0].text, T(7129));
    EXPECT_EQ(console->services.boxes[0].caption, T(7018));
    EXPECT_TRUE(Requests().empty());
    console->services.answer = IDYES;
    // The row is still selected after the answer No, so the same selection can be deleted again.
    View().DeleteSelection();
    EXPECT_EQ(Requests(), std::vector<std::string>{"DeleteTask 12 7 true"});
    // The item stays until the list is filled again.
    EXPECT_EQ(View().Results().size(), 2u);

    // Many: one question, then each task of the selection by its own node.
    Clear();
    console->services.boxes.clear();
    auto* first = reinterpret_cast<CTaskNode*>(View().Results()[0].cookie);
    auto* second = reinterpret_cast<CTaskNode*>(View().Results()[1].cookie);
    console->services.answer = IDNO;
    // One item takes the call for the whole selection, itself included.
    first->OnDeleteMulti(&View(), {first, second});
    EXPECT_TRUE(Requests().empty());
    console->services.answer = IDYES;
    CBaseNodeItem* other = &console->root();
    // The root is no task, so it is passed over: it gets no request and does not stop the tasks
    // around it.
    first->OnDeleteMulti(&View(), {first, other, second});
    // One box from the call answered No and one from the call answered Yes, so the question comes
    // once per call and not once per task.
    ASSERT_EQ(console->services.boxes.size(), 2u);
    EXPECT_EQ(console->services.boxes[1].text, T(7130));
    // The second task goes out with node 0, its own, and not with node 12, whose list it was
    // selected in.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"DeleteTask 12 7 true", "DeleteTask 0 8 true"}));

    // A refused task is reported and the others are still deleted.
    Clear();
    // The refusal hits the first of the two tasks, so the request for task 8 shows that the loop
    // went on after it.
    refusedTask = 7;
    console->services.boxes.clear();
    first->OnDeleteMulti(&View(), {first, second});
    EXPECT_EQ(Requests(), (std::vector<std::string>{"DeleteTask 12 7 true", "DeleteTask 0 8 true"}));
    EXPECT_EQ(console->services.boxes.size(), 2u) << "the question and the refusal";
}

TEST_F(TaskNodesTest, ChangingAScheduleRunsTheSheetAndSendsItsRecord) {
    struct Seen {
        CTaskRecord task;
        TaskSheetOptions options;
        int runs = 0;
    } seen;
    bool finish = false;
    // Stands in for the sheet: it notes what it was given, renames the task as a user might, and
    // returns true for finished or false for cancelled. It holds references to locals of this
    // test, so it must be gone before another test could open a sheet.
    SetTaskSheetRunner([&](CTaskRecord& task, const TaskSheetOptions& options) {
        seen.task = task;
        seen.options = options;
        ++seen.runs;
        task.name = L"Renamed";
        return finish;
    });
    Show(1);
    auto* task = reinterpret_cast<CTaskNode*>(View().Results()[0].cookie);
    Clear();
    // Cancelled: nothing sent.
    task->OnDblClick(&View());
    ASSERT_EQ(seen.runs, 1);
    // The server sent this task with state 0, so the 3 was set for the sheet. It is what later
    // goes out as TASK-EXEC-NOT-TIME.
    EXPECT_EQ(seen.task.state, 3);
    EXPECT_TRUE(seen.options.changeMode);
    EXPECT_TRUE(seen.options.catchUpOffered);
    EXPECT_EQ(seen.options.existingNames, (std::vector<std::wstring>{L"Scan", L"Inherited scan"}));
    // This single request fetches the names already in use, which the sheet receives as
    // existingNames.
    EXPECT_EQ(Requests(), std::vector<std::string>{"GetCommandTasks 12"});
    EXPECT_EQ(task->Record().name, L"Scan");
    // Finished: the sheet's record goes to the server, also through the
    // Properties verb.
    finish = true;
    Clear();
    ASSERT_EQ(View().SelectResults({0}), S_OK);
    // S_FALSE and no pages: the verb runs the item's own sheet within this call, which is why null
    // arguments are enough here.
    EXPECT_EQ(task->CreatePropertyPages(nullptr, 0, nullptr, CCT_RESULT), S_FALSE);
    // The names are fetched anew for each opening, and the change is sent after the sheet has
    // finished.
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"GetCommandTasks 12", "ModifyTask 12 7 Renamed TASK-EXEC-NOT-TIME"}));
    EXPECT_EQ(task->Record().name, L"Renamed");

    // A server task is checked against the server's tasks of types 2 to 4
    // and offers no catch-up.
    Show(0);
    auto* serverTask = reinterpret_cast<CTaskNode*>(View().Results()[0].cookie);
    Clear();
    serverTask->OnDblClick(&View());
    EXPECT_FALSE(seen.options.catchUpOffered);
    EXPECT_EQ(seen.options.existingNames,
              (std::vector<std::wstring>{L"Check update", L"Repository", L"Product update"}));
    // 4294967295 is 0xFFFFFFFF written as an unsigned number, the node id the server sends with
    // its own tasks. The last request is compared because the three fetches of names come before
    // it.
    EXPECT_EQ(Requests().back(), "ModifyTask 4294967295 2001 Renamed TASK-EXEC-NOT-TIME");

    // An inherited task opens no sheet: the group that defines it shows its
    // own task list with the task selected.
    Show(1);
    auto* inherited = reinterpret_cast<CTaskNode*>(View().Results()[1].cookie);
    // Kept so that the count can show that the sheet was not opened once more.
    const int runs = seen.runs;
    Clear();
    inherited->OnDblClick(&View());
    EXPECT_EQ(seen.runs, runs);
    // Node 0 is the node id the inherited task came with, so it leads to the group whose list is
    // then shown.
    EXPECT_EQ(Requests(), std::vector<std::string>{"GetCommandTasks 0"});
    auto* defining = dynamic_cast<console::CGroupNode*>(console->root().GetClientManager().FindReal(0));
    ASSERT_NE(defining, nullptr);
    EXPECT_EQ(View().SelectedScope(), defining->GetScopeItem());
    EXPECT_EQ(console::CGroupNode::CurrentView(), console::CGroupNode::kServerTasksView);
    EXPECT_EQ(SelectedTaskIds(), std::vector<uint32_t>{8});
    // The current view is held by the class and not by one group, so it is put back for the tests
    // that follow.
    console::CGroupNode::SetCurrentView(console::CGroupNode::kErrorStatesView);
}

// A group's task lists: its command tasks (view 1) and, on the root group,
// the import tasks; the server's changes reach the list shown.
TEST_F(TaskNodesTest, AGroupsTaskListsFollowTheServersChanges) {
    using console::CGroupNode;
    CRootGroupNode* group = console->root().GetRootGroupNode();
    ASSERT_NE(group, nullptr);
    const HSCOPEITEM item = group->GetScopeItem();
    ASSERT_NE(item, 0u);
    // The command makes the task list the current view before the group is selected, so that the
    // selection fills that list.
    ASSERT_EQ(View().RunScopeCommand(item, 32875), S_OK);
    ASSERT_EQ(View().SelectScope(item), S_OK);
    EXPECT_EQ(View().Columns().size(), 8u);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Scan", L"Inherited scan"}));
    EXPECT_NE(Requests(), std::vector<std::string>{});
    // Just the last request is compared, since showing the group may send others before it.
    EXPECT_EQ(Requests().back(), "GetCommandTasks 0");

    auto* tasks = dynamic_cast<CServerTasksView*>(group->GetViewManager().GetView(CGroupNode::kServerTasksView));
    ASSERT_NE(tasks, nullptr);
    // A copy, so that the item in the list changes through the update alone. Its id is left as it
    // was, because that is what ties the change to a row.
    CTaskRecord changed = tasks->Items()[0]->Record();
    changed.name = L"Weekly scan";
    // With 1 the last argument is the address of a changed record, which has to live until the
    // call returns.
    group->OnViewUpdate(&View(), 1, reinterpret_cast<LONG_PTR>(&changed));
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Weekly scan", L"Inherited scan"}));
    // With 4 the last argument is the id of the removed task itself, not an address.
    group->OnViewUpdate(&View(), 4, 7);
    EXPECT_EQ(Column(1), std::vector<std::wstring>{L"Inherited scan"});

    // Another view current: a task's removal leaves the shown list alone.
    CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
    // Task 8 is still in the list, so an update that got through would leave no items.
    group->OnViewUpdate(&View(), 4, 8);
    EXPECT_EQ(tasks->Items().size(), 1u);
    // A console that does not show the group changes nothing either.
    CGroupNode::SetCurrentView(CGroupNode::kServerTasksView);
    console->host.OpenView();
    group->OnViewUpdate(&console->host.View(1), 4, 8);
    EXPECT_EQ(tasks->Items().size(), 1u);

    // The import view lists the server's import tasks.
    Clear();
    ASSERT_EQ(View().RunScopeCommand(item, 32994), S_OK);
    EXPECT_EQ(View().Columns().size(), 6u);
    EXPECT_EQ(Column(0), std::vector<std::wstring>{L"Import"});
    // A single request: changing to the import list does not load the command tasks again.
    EXPECT_EQ(Requests(), std::vector<std::string>{"GetTasks 5"});
    ASSERT_EQ(View().RunScopeCommand(item, 32875), S_OK);
    CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
}

TEST_F(TaskNodesTest, ChangedAndRemovedTasksUpdateTheList) {
    // The view is kept by reference because the updates below are given to it directly, without a
    // group in between.
    CServerTasksView& view = Show(1);
    ASSERT_EQ(View().Results().size(), 2u);
    CTaskRecord changed = view.Items()[0]->Record();
    changed.name = L"Weekly scan";
    changed.periodicity = 3;
    view.OnViewUpdate(&View(), 1, reinterpret_cast<LONG_PTR>(&changed));
    EXPECT_EQ(View().ResultText(0, 1), L"Weekly scan");
    // The mask still holds all seven days, but a weekly task shows no chosen days, so the day
    // column changes along with the period.
    EXPECT_EQ(View().ResultText(0, 6), T(7441));
    view.OnViewUpdate(&View(), 4, 7);
    ASSERT_EQ(View().Results().size(), 1u);
    EXPECT_EQ(View().ResultText(0, 1), L"Inherited scan");
    ASSERT_EQ(view.Items().size(), 1u);
    // An unknown id changes nothing.
    view.OnViewUpdate(&View(), 4, 99);
    EXPECT_EQ(View().Results().size(), 1u);
    // Finds an item by task id: 8 is still listed, while 7 was removed above and gives false.
    EXPECT_TRUE(view.SelectEntry(8, &View()));
    EXPECT_FALSE(view.SelectEntry(7, &View()));
    // Shown again, the list holds the server's tasks once.
    View().ResultData()->DeleteAllRsltItems();
    ASSERT_TRUE(view.Fill(&View()));
    // Filling replaces the items the view still held: the one left over and the two received give
    // 2 and not 3.
    EXPECT_EQ(view.Items().size(), 2u);
    EXPECT_EQ(View().Results().size(), 2u);
}

TEST_F(TaskNodesTest, ATaskRemovedWhileItsSheetRunsStaysUntilTheSheetEndsAndSendsNothing) {
    CServerTasksView& view = Show(1);
    ASSERT_EQ(view.Items().size(), 2u);
    // A plain pointer that is used while the view lets go of the item. It stays valid because the
    // view keeps a released item until it is filled again.
    CTaskNode* task = view.Items()[0].get();
    SetTaskSheetRunner([&](CTaskRecord& record, const TaskSheetOptions&) {
        // The server's removal arrives while the sheet is open.
        view.OnViewUpdate(&View(), 4, 7);
        record.name = L"Too late";
        // The sheet reports that it was finished, so the missing ModifyTask request comes from the
        // removal and not from a cancel.
        return true;
    });
    Clear();
    task->OnDblClick(&View());
    EXPECT_EQ(Requests(), std::vector<std::string>{"GetCommandTasks 12"});
    // The row disappears at once, although the item behind it is still running its double click.
    EXPECT_EQ(View().Results().size(), 1u);
    EXPECT_EQ(view.Items().size(), 1u);
    // The next fill lets the released item go.
    View().ResultData()->DeleteAllRsltItems();
    view.Clear(&View());
    EXPECT_TRUE(view.Fill(&View()));
    EXPECT_EQ(view.Items().size(), 2u);
}

TEST_F(TaskNodesTest, ComputersAndProductsGetACommandTaskListFilteredByTheirProduct) {
    // A copy: the test puts the makers back as they were.
    NodeViewMakers before = GetNodeViewMakers();
    // Changes the makers for the whole program, hence the copy taken before and given back at the
    // end.
    InstallServerTasksViews();
    const NodeViewMakers& makers = GetNodeViewMakers();
    ASSERT_TRUE(makers.serverTasks);
    // 0xFFFFFFFF filters nothing and shows both tasks; 17 leaves the one task that acts on that
    // product.
    for (const uint32_t product : {0xFFFFFFFFu, 17u}) {
        std::unique_ptr<CResultView> made = makers.serverTasks(console->snapIn, 12, nullptr, product);
        auto* list = dynamic_cast<CServerTasksView*>(made.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Kind(), 1);
        View().ResultData()->DeleteAllRsltItems();
        while (!View().Columns().empty()) View().Header()->DeleteColumn(0);
        list->InsertColumns(&View());
        list->Fill(&View());
        EXPECT_EQ(View().Columns().size(), 8u);
        EXPECT_EQ(View().Results().size(), product == 17u ? 1u : 2u) << product;
        // The list is destroyed at the end of this pass, so the rows pointing to its items are
        // removed first.
        View().ResultData()->DeleteAllRsltItems();
        list->Clear(&View());
    }
    SetNodeViewMakers(std::move(before));
}

TEST_F(TaskNodesTest, AComputersTaskViewListsItsCommandTasks) {
    NodeViewMakers before = GetNodeViewMakers();
    InstallServerTasksViews();
    // Node 0 is the root group. The children below it are a single computer with the id 12, the
    // node the command tasks are asked for, and with no products.
    const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                             "<Config Name=\"NodeInfoTagName\">Test Root</Config></Config></Config>";
    const std::string children =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"12\">Computer"
        "<Config Name=\"NodeInfoTagName\">pc-one</Config><Config Name=\"NodeInfoTagNetName\">PC-ONE.TEST</Config>"
        "<Config Name=\"NodeStatus\">20000</Config><Config Name=\"NodeHasChildren\">False</Config>"
        "<Config Name=\"SoftwareIDs\"></Config></Config></Config>";
    // The server sends a node description as a Base64 text inside the answer. Both handlers are in
    // place before the new console connects and asks for them.
    server.On("GetNodeInfo",
              "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(root) + "</cSoapArray></GetNodeInfoResponse>");
    server.On("GetGroupNodeChildren", "<GetGroupNodeChildrenResponse><cSoapArray>" + FaultServer::Base64(children) +
                                          "</cSoapArray></GetGroupNodeChildrenResponse>");
    // A console made after the makers: its computers take the task view.
    console.reset();
    console = std::make_unique<TestConsole>();
    ASSERT_EQ(console->Connect(L"someone", L"pw"), S_OK);
    CRootGroupNode* group = console->root().GetRootGroupNode();
    ASSERT_NE(group, nullptr);
    // The computer becomes a scope item when its group is expanded, so it can be looked up only
    // after this.
    ASSERT_EQ(console->host.Expand(group->GetScopeItem()), S_OK);
    const HSCOPEITEM computer = console->host.FindChild(group->GetScopeItem(), L"pc-one");
    ASSERT_NE(computer, 0u);
    // Mode 4 is the task list. The mode is set on the class, so it is put back to 0 straight after
    // the selection has used it.
    console::CProductNode::SetViewMode(4);
    Clear();
    EXPECT_EQ(View().SelectScope(computer), S_OK);
    console::CProductNode::SetViewMode(0);
    EXPECT_EQ(View().Columns().size(), 8u);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"Scan", L"Inherited scan"}));
    const std::vector<std::string> sent = Requests();
    // Searched for among all requests, because selecting a computer may send others before or
    // after it.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "GetCommandTasks 12"), sent.end());
    // The console goes before the makers are put back, so no node made with the task view remains
    // in use after them.
    console.reset();
    SetNodeViewMakers(std::move(before));
}

}  // namespace
