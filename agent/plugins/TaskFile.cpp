#include "plugins/TaskFile.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kInvalidValueCode = 87;

const wchar_t kInvalidFormat[] = L"Invalid format of task file";
const wchar_t kCannotOpen[] = L"Can't open task file";

// ---- writing ----

// The task's name for a message (a very long one shortened).
std::wstring Shown(const std::wstring& name) {
    constexpr size_t kShown = 60;
    return name.size() <= kShown ? name : name.substr(0, kShown) + L"...";
}

class TaskFileWriter {
public:
    void Line(const std::wstring& taskName, const std::wstring& key, const std::wstring& value) {
        if (value.find(L'\n') != std::wstring::npos)
            throw Exception(L"The task \"" + Shown(taskName) + L"\" cannot be stored in the task file: its value \"" +
                                key + L"\" holds a line break.",
                            kInvalidValueCode);
        std::wstring line = key + L"=" + value;
        const size_t units = WideToU16(line).size() + 1;  // with the line feed
        if (units > TASK_FILE_READ_LIMIT)
            throw Exception(L"The task \"" + Shown(taskName) +
                                L"\" cannot be stored in the task file: the line of its "
                                L"value \"" +
                                key + L"\" has " + std::to_wstring(units) +
                                L" characters with its line feed, more than " + std::to_wstring(TASK_FILE_READ_LIMIT) +
                                L".",
                            kInvalidValueCode);
        m_text += line;
        m_text += L'\n';
    }
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

std::wstring ProtectPassword(const ScheduledTask& task) {
    if (task.password.empty()) return std::wstring();
    try {
        return EncodeStringW(task.password);
    } catch (const Exception&) {
        throw Exception(L"The task \"" + Shown(task.name) +
                            L"\" cannot be stored in the task file: its password is longer "
                            L"than " +
                            std::to_wstring(ENCODED_STRING_MAX_PLAIN) + L" bytes and cannot be stored protected.",
                        kInvalidValueCode);
    }
}

std::wstring FormatTaskFile(const std::vector<ScheduledTask>& tasks) {
    TaskFileWriter out;
    out.Line(L"", L"tasks_count", Num2Str(static_cast<int32_t>(tasks.size())));
    for (const ScheduledTask& task : tasks) {
        const std::wstring& n = task.name;
        out.Line(n, L"## TASK_VERSION", Num2Str(TASK_RECORD_VERSION_PROTECTED_PASSWORD));
        out.Line(n, L"name", task.name);
        out.Line(n, L"periodicity", Num2Str(task.periodicity));
        out.Line(n, L"state", Num2Str(task.state));
        out.Line(n, L"start", Num2StrU64(task.start));
        out.Line(n, L"last_run", Num2StrU64(task.lastRun));
        out.Line(n, L"task_id", Num2Str(task.taskId));
        out.Line(n, L"entity_id", Num2StrU64(task.entityId));
        out.Line(n, L"user_name", task.userName);
        out.Line(n, L"password", ProtectPassword(task));
        out.Line(n, L"user_defined_interval", Num2Str(task.userDefinedInterval));
        out.Line(n, L"user_defined_intervalSeconds", Num2Str(task.userDefinedIntervalSeconds));
        out.Line(n, L"week_days", Num2Str(task.weekDays));
        out.Line(n, L"creation_time", Num2Str(task.creationTime));
        out.Line(n, L"catch_up", task.catchUp ? L"1" : L"0");
        out.Line(n, L"clienttimezoneoffset", Num2Str(task.clientTimezoneOffset));
        out.Line(n, L"cmd_name", task.command.name);
        out.Line(n, L"cmd_dummy", L"0");
        out.Line(n, L"param_count", Num2Str(static_cast<int32_t>(task.command.parameters.size())));
        for (const CommandParameterRecord& parameter : task.command.parameters) {
            out.Line(n, L"param_name", parameter.name);
            out.Line(n, L"param_dummy", L"0");
            out.Line(n, L"param_value", parameter.value);
        }
    }
    return out.Text();
}

[[noreturn]] void CannotWrite(const std::wstring& path, const char* step, int error) {
    KVLOG(KvLogError, L"The task file " << path << L" cannot be written (" << Utf8ToWide(step) << L"): "
                                        << Utf8ToWide(std::strerror(error)));
    throw Exception(kCannotOpen, -1);
}

// Writes the bytes into a new file beside the target that only its owner
// may read, then puts it in the target's place.
void ReplaceFilePrivately(const std::wstring& path, const std::string& bytes) {
    const std::string target = WideToUtf8(path);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) CannotWrite(path, "create", errno);
    int error = 0;
    const char* step = "write";
    if (::fchmod(fd, 0600) != 0) {
        error = errno;
        step = "chmod";
    }
    if (error == 0 && !WriteAllToDescriptor(fd, bytes.data(), bytes.size())) error = errno;
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        step = "rename";
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        CannotWrite(path, step, error);
    }
}

// ---- reading ----

class TaskFileReader {
public:
    explicit TaskFileReader(std::wstring text) : m_text(std::move(text)) {}

    // The value of the next line: everything after its first "=".
    std::wstring Value() {
        if (m_pos >= m_text.size()) throw Exception(kInvalidFormat, -1);
        size_t end = m_pos;
        size_t taken = 0;
        while (end < m_text.size() && taken < TASK_FILE_READ_LIMIT) {
            ++taken;
            if (m_text[end++] == L'\n') break;
        }
        std::wstring line = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        if (!line.empty() && line.back() == L'\n') line.pop_back();
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) throw Exception(kInvalidFormat, -1);
        return line.substr(eq + 1);
    }
    int32_t Number() { return Str2Num(Value()); }
    uint32_t Unsigned() { return static_cast<uint32_t>(Str2Num(Value())); }

private:
    std::wstring m_text;
    size_t m_pos = 0;
};

ScheduledTask ReadRecord(TaskFileReader& in) {
    ScheduledTask task;
    const int32_t version = in.Number();
    task.name = in.Value();
    task.periodicity = in.Number();
    task.state = in.Number();
    task.start = in.Unsigned();
    task.lastRun = in.Unsigned();
    task.taskId = in.Number();
    task.entityId = in.Unsigned();
    task.userName = in.Value();
    const std::wstring password = in.Value();
    task.password = version > TASK_RECORD_VERSION ? DecodeStringW(password) : password;
    if (version >= 1600) task.userDefinedInterval = in.Number();
    if (version >= 1800) task.userDefinedIntervalSeconds = in.Number();
    if (version >= 1600) task.weekDays = in.Number();
    if (version >= 1700) task.creationTime = in.Number();
    if (version >= 1900) {
        task.catchUp = in.Number() == 1;
        task.clientTimezoneOffset = in.Number();
    }
    task.command.name = in.Value();
    in.Value();  // cmd_dummy
    const int32_t count = in.Number();
    for (int32_t i = 0; i < count; ++i) {
        CommandParameterRecord parameter;
        parameter.name = in.Value();
        in.Value();  // param_dummy
        parameter.value = in.Value();
        task.command.parameters.push_back(std::move(parameter));
    }
    return task;
}

}  // namespace

void checkTasksForFile(const std::vector<ScheduledTask>& tasks) { FormatTaskFile(tasks); }

void writeTaskFile(const std::wstring& path, const std::vector<ScheduledTask>& tasks) {
    const std::wstring text = FormatTaskFile(tasks);
    std::string bytes("\xFF\xFE", 2);
    bytes += WideToUtf16LE(text);
    ReplaceFilePrivately(path, bytes);
}

void readTaskFile(const std::wstring& path, std::vector<ScheduledTask>& tasks) {
    std::string bytes;
    try {
        if (!verifyConvertUnicode(path)) return;
        bytes = ReadFileBytes(path);
    } catch (const Exception&) {
        return;  // a file that cannot be opened holds no tasks
    }
    // verifyConvertUnicode leaves the file with its byte-order mark.
    const size_t skip = bytes.size() >= 2 ? 2 : bytes.size();
    TaskFileReader in(Utf16LEToWide(bytes.data() + skip, bytes.size() - skip));
    const int32_t count = in.Number();
    for (int32_t i = 0; i < count; ++i) tasks.push_back(ReadRecord(in));
}
