#include "plugins/TaskFile.h"

#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using Lines = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring Text(const Lines& lines) {
    std::wstring text;
    for (const auto& [key, value] : lines) text += key + L"=" + value + L"\n";
    return text;
}

void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    WriteFileAtomic(path, std::string("\xFF\xFE", 2) + WideToUtf16LE(text));
}

// The lines of one record of the given version, holding what that version
// holds; the optional fields carry distinct values so that a misplaced line
// shows.
Lines Record(int32_t version, const std::wstring& password) {
    Lines lines = {{L"## TASK_VERSION", std::to_wstring(version)},
                   {L"name", L"Report"},
                   {L"periodicity", L"5"},
                   {L"state", L"1"},
                   {L"start", L"4000000000"},
                   {L"last_run", L"3999999000"},
                   {L"task_id", L"-1"},
                   {L"entity_id", L"4294967295"},
                   {L"user_name", L"operator"},
                   {L"password", password}};
    if (version >= 1600) lines.push_back({L"user_defined_interval", L"2"});
    if (version >= 1800) lines.push_back({L"user_defined_intervalSeconds", L"30"});
    if (version >= 1600) lines.push_back({L"week_days", L"65"});
    if (version >= 1700) lines.push_back({L"creation_time", L"1600000000"});
    if (version >= 1900) {
        lines.push_back({L"catch_up", L"0"});
        lines.push_back({L"clienttimezoneoffset", L"-120"});
    }
    lines.push_back({L"cmd_name", L"report"});
    lines.push_back({L"cmd_dummy", L"0"});
    lines.push_back({L"param_count", L"1"});
    lines.push_back({L"param_name", L"format"});
    lines.push_back({L"param_dummy", L"0"});
    lines.push_back({L"param_value", L"a=b"});
    return lines;
}

Lines File(const std::vector<Lines>& records, int32_t count = -1) {
    Lines lines = {{L"tasks_count", std::to_wstring(count < 0 ? static_cast<int32_t>(records.size()) : count)}};
    for (const Lines& record : records) lines.insert(lines.end(), record.begin(), record.end());
    return lines;
}

ScheduledTask SampleTask(const std::wstring& name) {
    ScheduledTask task;
    task.name = name;
    task.taskId = 12;
    task.command.name = L"scan";
    task.command.parameters = {{L"path", L"/srv/data"}, {L"mode", L"quick"}, {L"empty", L""}};
    task.periodicity = 3;
    task.state = 0;
    task.start = 3000000000u;
    task.lastRun = 2999000000u;
    task.userName = L"admin";
    task.password = L"pa\u00dfword";
    task.entityId = 101;
    task.userDefinedInterval = 0;
    task.userDefinedIntervalSeconds = 0;
    task.weekDays = 42;
    task.creationTime = 1690000000;
    task.catchUp = false;
    task.clientTimezoneOffset = 300;
    return task;
}

class TaskFileTest : public ::testing::Test {
protected:
    std::wstring path() const { return env.data + L"/" + TASK_FILE_NAME; }
    AgentTestEnvironment env;
};

TEST_F(TaskFileTest, RecordVersionsDecideWhichLinesARecordHolds) {
    const std::wstring encoded = EncodeStringW(L"hidden");
    struct Case {
        int32_t version;
        std::wstring passwordLine;
        std::wstring password;
        int32_t interval, seconds, weekDays, creationTime;
        bool catchUp;
        int32_t offset;
    };
    const Case cases[] = {
        // Older records lack the later fields, which keep a new record's values.
        {1500, L"plain", L"plain", 0, 0, 127, 0, true, -1},
        {1600, L"plain", L"plain", 2, 0, 65, 0, true, -1},
        {1700, L"plain", L"plain", 2, 0, 65, 1600000000, true, -1},
        {1800, L"plain", L"plain", 2, 30, 65, 1600000000, true, -1},
        // Up to 1900 the password is plain text, even when it looks encoded.
        {1900, encoded, encoded, 2, 30, 65, 1600000000, false, -120},
        {1901, encoded, L"hidden", 2, 30, 65, 1600000000, false, -120},
        {2000, encoded, L"hidden", 2, 30, 65, 1600000000, false, -120},
        // A hand-entered password in a newer record reads as it stands.
        {1901, L"typed", L"typed", 2, 30, 65, 1600000000, false, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WriteUtf16(path(), Text(File({Record(c.version, c.passwordLine)})));
        std::vector<ScheduledTask> tasks;
        ASSERT_NO_THROW(readTaskFile(path(), tasks));
        ASSERT_EQ(1u, tasks.size());
        const ScheduledTask& t = tasks[0];
        EXPECT_EQ(L"Report", t.name);
        EXPECT_EQ(5, t.periodicity);
        EXPECT_EQ(1, t.state);
        EXPECT_EQ(4000000000u, t.start);
        EXPECT_EQ(3999999000u, t.lastRun);
        EXPECT_EQ(-1, t.taskId);
        EXPECT_EQ(4294967295u, t.entityId);
        EXPECT_EQ(L"operator", t.userName);
        EXPECT_EQ(c.password, t.password);
        EXPECT_EQ(c.interval, t.userDefinedInterval);
        EXPECT_EQ(c.seconds, t.userDefinedIntervalSeconds);
        EXPECT_EQ(c.weekDays, t.weekDays);
        EXPECT_EQ(c.creationTime, t.creationTime);
        EXPECT_EQ(c.catchUp, t.catchUp);
        EXPECT_EQ(c.offset, t.clientTimezoneOffset);
        EXPECT_EQ(L"report", t.command.name);
        EXPECT_EQ((std::vector<CommandParameterRecord>{{L"format", L"a=b"}}), t.command.parameters)
            << "the value is everything after the first '='";
    }
}

TEST_F(TaskFileTest, ALineOutOfFormStopsReadingAndKeepsTheCompleteRecords) {
    const Lines good = Record(1901, L"");
    Lines broken = Record(1901, L"");
    broken[3] = {L"state 1", L""};  // written without "=" below
    auto textWithout = [](const Lines& lines, size_t index) {
        std::wstring text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += i == index ? lines[i].first + L"\n" : lines[i].first + L"=" + lines[i].second + L"\n";
        return text;
    };
    const Lines oneRecordFile = File({good});
    struct Case {
        const char* what;
        std::wstring text;
        size_t kept;
    };
    const Case cases[] = {
        {"third line without '='", textWithout(oneRecordFile, 2), 0},
        {"an empty line", Text(File({good})).insert(Text({{L"tasks_count", L"1"}}).size(), L"\n"), 0},
        {"two good records and a broken third",
         Text({{L"tasks_count", L"3"}}) + Text(good) + Text(good) + textWithout(broken, 3), 2},
        {"the file ends before the count of records", Text(File({good, good}, 3)), 2},
        {"the file ends inside the parameters", Text(File({good})).substr(0, Text(File({good})).rfind(L"param_value")),
         0},
        {"an empty file", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteUtf16(path(), c.text);
        std::vector<ScheduledTask> tasks;
        try {
            readTaskFile(path(), tasks);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(L"Invalid format of task file", e.text());
            EXPECT_EQ(-1, e.code());
        }
        EXPECT_EQ(c.kept, tasks.size());
    }
}

TEST_F(TaskFileTest, AMissingFileHoldsNoTasks) {
    std::vector<ScheduledTask> tasks;
    EXPECT_NO_THROW(readTaskFile(path(), tasks));
    EXPECT_TRUE(tasks.empty());
}

TEST_F(TaskFileTest, AFileInUtf8IsReadLikeOneInUtf16) {
    WriteFileAtomic(path(), WideToUtf8(Text(File({Record(1901, L"")}))));
    std::vector<ScheduledTask> tasks;
    readTaskFile(path(), tasks);
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ(L"Report", tasks[0].name);
}

TEST_F(TaskFileTest, WrittenTasksReadBackUnchangedWithThePasswordProtected) {
    std::vector<ScheduledTask> written = {SampleTask(L"first \u00e4\U0001F600"), SampleTask(L"second")};
    written[1].catchUp = true;
    written[1].password.clear();
    written[1].command.parameters.clear();
    writeTaskFile(path(), written);

    const std::string bytes = ReadFileBytes(path());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2));
    const std::wstring text = Utf16LEToWide(bytes.substr(2));
    EXPECT_EQ(std::wstring::npos, text.find(L'\r'));
    EXPECT_EQ(std::wstring::npos, text.find(L"pa\u00dfword")) << "no password in plain text";
    EXPECT_NE(std::wstring::npos, text.find(L"catch_up=0\n"));
    EXPECT_NE(std::wstring::npos, text.find(L"catch_up=1\n"));
    EXPECT_NE(std::wstring::npos, text.find(L"start=3000000000\n")) << "start is written unsigned";

    std::vector<ScheduledTask> read;
    readTaskFile(path(), read);
    EXPECT_EQ(written, read);
}

TEST_F(TaskFileTest, TheFileIsReadableByItsOwnerOnly) {
    WriteFileAtomic(path(), "old");
    ::chmod(WideToUtf8(path()).c_str(), 0644);
    writeTaskFile(path(), {SampleTask(L"t")});
    struct stat st {};
    ASSERT_EQ(0, ::stat(WideToUtf8(path()).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(TaskFileTest, ValuesThatTheFileCannotKeepAreRefusedAndNothingIsWritten) {
    writeTaskFile(path(), {SampleTask(L"kept")});
    const std::string before = ReadFileBytes(path());

    // "name=" and the line feed take 6 of the 1022 characters of a read; a
    // character beyond the 16-bit range takes two.
    const std::wstring longest(1016, L'x');
    struct Case {
        const char* what;
        void (*change)(ScheduledTask&, const std::wstring&);
        bool accepted;
    };
    const Case cases[] = {
        {"a name of 1016 characters", [](ScheduledTask& t, const std::wstring& s) { t.name = s; }, true},
        {"a name of 1017 characters", [](ScheduledTask& t, const std::wstring& s) { t.name = s + L"x"; }, false},
        {"1015 characters and one beyond 16 bits",
         [](ScheduledTask& t, const std::wstring& s) { t.name = s.substr(1) + L"\U0001F600"; }, false},
        {"a parameter value with a line feed",
         [](ScheduledTask& t, const std::wstring&) { t.command.parameters[0].value = L"a\nb"; }, false},
        {"a command name with a line feed", [](ScheduledTask& t, const std::wstring&) { t.command.name = L"run\n"; },
         false},
        {"a password of 50 bytes", [](ScheduledTask& t, const std::wstring&) { t.password = std::wstring(50, L'p'); },
         true},
        {"a password of 51 bytes", [](ScheduledTask& t, const std::wstring&) { t.password = std::wstring(51, L'p'); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduledTask task = SampleTask(L"t");
        c.change(task, longest);
        const std::wstring other = env.data + L"/other.eag";
        if (c.accepted) {
            EXPECT_NO_THROW(checkTasksForFile({task}));
            writeTaskFile(other, {task});
            std::vector<ScheduledTask> read;
            readTaskFile(other, read);
            ASSERT_EQ(1u, read.size());
            EXPECT_EQ(task, read[0]);
        } else {
            try {
                writeTaskFile(path(), {SampleTask(L"first"), task});
                ADD_FAILURE() << "written";
            } catch (const Exception& e) {
                EXPECT_EQ(87, e.code());
                EXPECT_NE(std::wstring::npos, e.text().find(L"\"" + task.name.substr(0, 20)))
                    << "the text names the task";
            }
            EXPECT_EQ(before, ReadFileBytes(path()));
        }
    }
}

TEST_F(TaskFileTest, AFileThatCannotBeWrittenIsReported) {
    try {
        writeTaskFile(env.data + L"/missing/" + TASK_FILE_NAME, {SampleTask(L"t")});
        FAIL() << "written";
    } catch (const Exception& e) {
        EXPECT_EQ(L"Can't open task file", e.text());
        EXPECT_EQ(-1, e.code());
    }
}

TEST_F(TaskFileTest, ALineLongerThanOneReadSplitsIntoTwoAndTheFileIsOutOfForm) {
    // A file written elsewhere with an overlong name: the rest of the line is
    // read as the next line, which breaks the record.
    Lines record = Record(1901, L"");
    record[1].second = std::wstring(1100, L'n');
    WriteUtf16(path(), Text(File({record})));
    std::vector<ScheduledTask> tasks;
    EXPECT_THROW(readTaskFile(path(), tasks), Exception);
    EXPECT_TRUE(tasks.empty());
}

}  // namespace
