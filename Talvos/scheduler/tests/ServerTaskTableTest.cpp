// The server task table and its file without a running server: ids, the
// reading of numbers and of damaged files, changes of unknown tasks.

#include "SchedulerTestSupport.h"

#include "scheduler/CServerTaskPersistence.h"
#include "scheduler/CServerTasks.h"

#include "service/CKvLocalizedException.h"

#include "corlibw/BasicXmlTree.h"
#include "corlibw/StringUtils.h"

#include <fstream>

namespace schedtest {
namespace {

namespace fs = std::filesystem;

class ServerTaskTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment.scheduler = &scheduler;
        environment.clock = &clock;
    }
    std::wstring Path() const { return dir.WPath("ServerTasks.xml"); }
    void WriteTasks(const std::string& body) {
        std::ofstream(dir / "ServerTasks.xml") << "<?xml version=\"1.0\"?>\n" << body;
    }
    std::string FileText() const {
        std::ifstream in(dir / "ServerTasks.xml");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ServerTaskList OfType(CServerTasks& table, uint32_t type) {
        ServerTaskList tasks;
        table.GetTasksOfType(type, tasks);
        return tasks;
    }

    CTestTempDir dir{"tasktable"};
    CapturedLog log;
    FakeClock clock{1700000000};
    // No scan within a test: nothing runs.
    CScheduler scheduler{&clock, 3600000};
    CServerTaskEnvironment environment;
};

TEST_F(ServerTaskTableTest, NumbersAreReadAsTheCommonLibraryReadsThem) {
    WriteTasks("<ServerTasks><ServerTask><Type>2</Type><NodeID>-1</NodeID><TaskID>10000</TaskID>"
               "<TaskSoftwareID>-1</TaskSoftwareID><UserdefinedInterval>abc</UserdefinedInterval>"
               "<UserdefinedIntervalSeconds>4294967297</UserdefinedIntervalSeconds><DoCatchUp>true</DoCatchUp>"
               "<Command><CommandName>c</CommandName><CommandID>-1</CommandID><Parameters><Parameter>"
               "<ParameterName>n</ParameterName><ParameterValue>v</ParameterValue></Parameter></Parameters></Command>"
               "</ServerTask></ServerTasks>");
    CServerTasks table(environment, Path());
    ASSERT_TRUE(table.Load());
    const ServerTaskList tasks = OfType(table, kServerTaskCheckUpdate);
    ASSERT_EQ(tasks.size(), 1u);
    const ServerTaskData& task = tasks.front();
    EXPECT_EQ(task.TaskSoftwareID, 0xFFFFFFFFu);
    EXPECT_EQ(task.UserdefinedInterval, static_cast<uint32_t>(Str2Num(L"abc")));
    EXPECT_EQ(task.UserdefinedIntervalSeconds, static_cast<uint32_t>(Str2Num(L"4294967297")));
    EXPECT_FALSE(task.DoCatchUp);  // only "1" is true
    EXPECT_EQ(task.CommandID, 0xFFFFFFFFu);
    ASSERT_EQ(task.Command.parameters.size(), 1u);
    EXPECT_EQ(task.Command.parameters[0].value, L"v");
}

// The task file is written byte for byte as the common library writes the
// same tree (its element order, layout and escaping), whatever the texts
// hold.
TEST_F(ServerTaskTableTest, TheFileIsWhatTheLibraryWritesOfTheSameTree) {
    const std::wstring texts[] = {
        L"",
        L"plain",
        L"a & b < c > d \"q\" 'a'",
        L"line\r\nnext\tcol",
        std::wstring(L"ctl\x01\x1F end"),
        L"\u00e4\u4e2d\U0001F600",
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"lone" + std::wstring(1, static_cast<wchar_t>(0xFFFE)),
        std::wstring(1, static_cast<wchar_t>(0x110000)),
    };
    std::vector<std::pair<uint32_t, ServerTaskData>> records;
    uint32_t n = 0;
    for (const std::wstring& text : texts) {
        ServerTaskData task;
        task.Type = 1;
        task.TaskID = 10000 + n;
        task.TaskName = text;
        task.Periodicity = -1;
        task.TaskStartTime = -5;
        task.DoCatchUp = n % 2;
        task.ClientTimezoneOffset = -60;
        task.Command.name = text;
        task.CommandID = 0xFFFFFFFFu;
        if (n % 2) task.Command.parameters = {{text, text}, {L"depth", L""}};
        records.emplace_back(n++ == 0 ? 0xFFFFFFFFu : n, task);
    }
    // The reference: the library's tree of the records.
    auto reference = [](const std::vector<std::pair<uint32_t, ServerTaskData>>& tasks) {
        BasicXmlTree tree(L"ServerTasks");
        for (const auto& [nodeId, r] : tasks) {
            BasicXmlElement& task = tree.getRoot().addChild(L"ServerTask");
            const std::pair<const wchar_t*, std::wstring> fields[] = {
                {L"Type", Num2Str(r.Type)},
                {L"NodeID", Num2Str(nodeId)},
                {L"TaskName", r.TaskName},
                {L"Periodicity", Num2Str(r.Periodicity)},
                {L"State", Num2Str(r.State)},
                {L"TaskStartTime", Num2Str(r.TaskStartTime)},
                {L"TaskLastRun", Num2Str(r.TaskLastRun)},
                {L"TaskSoftwareID", Num2Str(r.TaskSoftwareID)},
                {L"UserdefinedInterval", Num2Str(r.UserdefinedInterval)},
                {L"UserdefinedIntervalSeconds", Num2Str(r.UserdefinedIntervalSeconds)},
                {L"WeekDays", Num2Str(r.WeekDays)},
                {L"CreationTime", Num2Str(r.CreationTime)},
                {L"DoCatchUp", r.DoCatchUp ? L"1" : L"0"},
                {L"ClientTimezoneOffset", Num2Str(r.ClientTimezoneOffset)},
                {L"TaskID", Num2Str(r.TaskID)},
            };
            for (const auto& [name, value] : fields) task.addChild(name).setContents(value);
            BasicXmlElement& command = task.addChild(L"Command");
            command.addChild(L"CommandName").setContents(r.Command.name);
            command.addChild(L"CommandID").setContents(Num2Str(r.CommandID));
            BasicXmlElement& parameters = command.addChild(L"Parameters");
            for (const CommandParameterRecord& p : r.Command.parameters) {
                BasicXmlElement& parameter = parameters.addChild(L"Parameter");
                parameter.addChild(L"ParameterName").setContents(p.name);
                parameter.addChild(L"ParameterValue").setContents(p.value);
            }
        }
        return tree.toXml();
    };
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, ServerTaskData>> records;
    } cases[] = {{"no tasks", {}}, {"texts of every kind", records}};
    for (const auto& c : cases) {
        CServerTaskPersistence::Write(Path(), c.records);
        EXPECT_EQ(FileText(), reference(c.records)) << c.what;
    }
}

TEST_F(ServerTaskTableTest, ADamagedFileKeepsTheTasksBeforeTheFaultAndIsMovedAside) {
    const std::string good = "<ServerTask><Type>2</Type><NodeID>-1</NodeID><TaskID>10000</TaskID></ServerTask>";
    const std::pair<const char*, std::string> rows[] = {
        {"an unknown element", "<ServerTasks>" + good + "<ServerTask><Description>x</Description></ServerTask>"},
        {"text at a wrong depth", "<ServerTasks>" + good + "<ServerTask><Command>text</Command></ServerTask>"},
        {"broken XML", "<ServerTasks>" + good + "<ServerTask><Type>2</Typ>"},
        {"a DOCTYPE", "<!DOCTYPE ServerTasks [<!ENTITY e \"x\">]><ServerTasks>" + good + "</ServerTasks>"},
    };
    for (const auto& [name, body] : rows) {
        SCOPED_TRACE(name);
        fs::remove(dir / "ServerTasks.xml.damaged");
        WriteTasks(body);
        CServerTasks table(environment, Path());
        EXPECT_FALSE(table.Load());
        EXPECT_TRUE(fs::exists(dir / "ServerTasks.xml.damaged"));
        EXPECT_FALSE(fs::exists(dir / "ServerTasks.xml"));
        if (std::string(name) != "a DOCTYPE") {
            EXPECT_EQ(OfType(table, kServerTaskCheckUpdate).size(), 1u);
        }
    }
}

TEST_F(ServerTaskTableTest, NoTaskGetsTheIdThatMeansNone) {
    WriteTasks("<ServerTasks><ServerTask><Type>2</Type><NodeID>-1</NodeID><TaskID>4294967294</TaskID>"
               "</ServerTask></ServerTasks>");
    CServerTasks table(environment, Path());
    ASSERT_TRUE(table.Load());
    EXPECT_THROW(table.CreateTask(kServerTaskCheckUpdate, ServerTaskData(), nullptr, 0xFFFFFFFFu), Exception);
    EXPECT_EQ(OfType(table, kServerTaskCheckUpdate).size(), 1u);
}

TEST_F(ServerTaskTableTest, ChangesOfUnknownTasksChangeNothing) {
    CServerTasks table(environment, Path());
    EXPECT_EQ(table.CreateTask(kServerTaskCheckUpdate, ServerTaskData(), nullptr, 0xFFFFFFFFu), 10000u);
    const std::string before = FileText();
    EXPECT_THROW(table.ModifyTask(kServerTaskNoNode, 99999, ServerTaskData()), CKvLocalizedException);
    EXPECT_THROW(table.DeleteTask(kServerTaskNoNode, 99999), CKvLocalizedException);
    // A task is found under its own node only.
    EXPECT_THROW(table.DeleteTask(0, 10000), CKvLocalizedException);
    EXPECT_FALSE(table.RunTaskNow(kServerTaskNoNode, 99999));
    EXPECT_TRUE(table.RunTaskNow(0, 10000));
    EXPECT_THROW(table.CreateTask(9, ServerTaskData(), nullptr, 0xFFFFFFFFu), Exception);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(OfType(table, kServerTaskCheckUpdate).size(), 1u);
}

}  // namespace
}  // namespace schedtest
