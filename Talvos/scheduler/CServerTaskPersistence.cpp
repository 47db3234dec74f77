/*
 * Loads the task table from its XML file and writes it back. On loading, the parser calls the
 * handlers with a depth and a name; CheckElement refuses unknown names, and the contents gather in
 * m_nodeId, m_record and m_parameter until the end of a task element hands them to the table.
 * Writing runs through TaskFileWriter, which builds the whole text in memory first. Both
 * directions share kFields, so a field's name and its conversions stand in one place.
 */
#include "scheduler/CServerTaskPersistence.h"

#include "scheduler/CServerTasks.h"

#include "nodes/NodeTreeMessages.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringUtils.h"

#include <cwctype>
#include <map>

namespace {

constexpr uint32_t kTaskFileMalformed = 7286;

std::wstring Upper(const std::wstring& text) {
    std::wstring result = text;
    for (wchar_t& c : result) {
        // ASCII letters are converted by hand because towupper depends on the C locale, and the
        // element names must match whatever the locale is.
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
        else if (c > 0x7F)
            c = static_cast<wchar_t>(std::towupper(c));
    }
    return result;
}

// The task file as BasicXMLParser::save writes the same tree (UTF-8, two
// blanks a level, an element without text or children as <Name/>, texts
// escaped alike), built straight into its bytes: a large table is saved
// without a tree of elements in memory.
class TaskFileWriter {
public:
    TaskFileWriter() : m_out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

    // The writer keeps no stack of open elements: the caller must pair Open and Close with the
    // same name and depth. Depth 2 gives an indent of four blanks.
    void Open(const wchar_t* name, size_t depth) {
        Start(name, depth);
        m_out += ">\n";
    }
    void Close(const wchar_t* name, size_t depth) {
        m_out.append(depth * 2, ' ');
        m_out += "</";
        Name(name);
        m_out += ">\n";
    }
    void Empty(const wchar_t* name, size_t depth) {
        Start(name, depth);
        m_out += "/>\n";
    }
    void Text(const wchar_t* name, const std::wstring& text, size_t depth) {
        if (text.empty()) return Empty(name, depth);
        Start(name, depth);
        // No blank or line break goes between the tags and the text, since it would become part of
        // the value.
        m_out += '>';
        // Takes each wchar_t as a whole code point, which holds where wchar_t has 32 bits, as on
        // Linux.
        for (const wchar_t wc : text) Escaped(static_cast<char32_t>(wc));
        m_out += "</";
        Name(name);
        m_out += ">\n";
    }
    const std::string& Bytes() const { return m_out; }

private:
    void Start(const wchar_t* name, size_t depth) {
        m_out.append(depth * 2, ' ');
        m_out += '<';
        Name(name);
    }
    // The names are the file's own, all ASCII.
    void Name(const wchar_t* name) {
        for (; *name; ++name) m_out += static_cast<char>(*name);
    }
    void Escaped(char32_t c) {
        switch (c) {
        case U'&': m_out += "&amp;"; return;
        case U'<': m_out += "&lt;"; return;
        case U'>': m_out += "&gt;"; return;
        // XML parsers turn a raw carriage return into a line feed, so it is written as a character
        // reference to survive loading.
        case U'\r': m_out += "&#13;"; return;
        default: break;
        }
        // The characters XML 1.0 allows. Others, such as 0x01 or the surrogate 0xD800, become
        // U+FFFD, because a single one would make the file ill-formed.
        const bool xmlChar = c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                             (c >= 0x10000 && c <= 0x10FFFF);
        if (!xmlChar) c = 0xFFFD;
        // UTF-8 encoding by size of the code point. For example, U+20AC takes the three-byte
        // branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
        if (c < 0x80) {
            m_out += static_cast<char>(c);
        } else if (c < 0x800) {
            m_out += static_cast<char>(0xC0 | (c >> 6));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            m_out += static_cast<char>(0xE0 | (c >> 12));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            m_out += static_cast<char>(0xF0 | (c >> 18));
            m_out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string m_out;
};

uint32_t Unsigned(const std::wstring& text) { return static_cast<uint32_t>(Str2Num(text)); }
int32_t Signed(const std::wstring& text) { return Str2Num(text); }

// The task's fields: element name, reader and writer.
struct Field {
    const wchar_t* name;
    // Null for NodeID, whose value belongs to the task's place in the tree and not to the record;
    // onElementContents must handle such a field itself.
    void (*read)(ServerTaskData&, const std::wstring&);
    // Gets the node id separately, as the record does not hold it.
    std::wstring (*write)(const ServerTaskData&, uint32_t nodeId);
};

// Write emits the fields in this order, while loading finds them by name and accepts any order. A
// new entry is thereby written, admitted by CheckElement and read back. An entry without a reader
// also needs its own branch in onElementContents, which calls read without testing it.
const Field kFields[] = {
    {L"Type", [](ServerTaskData& r, const std::wstring& v) { r.Type = Unsigned(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.Type); }},
    {L"NodeID", nullptr, [](const ServerTaskData&, uint32_t node) { return Num2Str(node); }},
    {L"TaskName", [](ServerTaskData& r, const std::wstring& v) { r.TaskName = v; },
     [](const ServerTaskData& r, uint32_t) { return r.TaskName; }},
    {L"Periodicity", [](ServerTaskData& r, const std::wstring& v) { r.Periodicity = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.Periodicity); }},
    {L"State", [](ServerTaskData& r, const std::wstring& v) { r.State = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.State); }},
    {L"TaskStartTime", [](ServerTaskData& r, const std::wstring& v) { r.TaskStartTime = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.TaskStartTime); }},
    {L"TaskLastRun", [](ServerTaskData& r, const std::wstring& v) { r.TaskLastRun = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.TaskLastRun); }},
    {L"TaskSoftwareID", [](ServerTaskData& r, const std::wstring& v) { r.TaskSoftwareID = Unsigned(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.TaskSoftwareID); }},
    {L"UserdefinedInterval", [](ServerTaskData& r, const std::wstring& v) { r.UserdefinedInterval = Unsigned(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.UserdefinedInterval); }},
    {L"UserdefinedIntervalSeconds",
     [](ServerTaskData& r, const std::wstring& v) { r.UserdefinedIntervalSeconds = Unsigned(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.UserdefinedIntervalSeconds); }},
    {L"WeekDays", [](ServerTaskData& r, const std::wstring& v) { r.WeekDays = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.WeekDays); }},
    {L"CreationTime", [](ServerTaskData& r, const std::wstring& v) { r.CreationTime = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.CreationTime); }},
    {L"DoCatchUp", [](ServerTaskData& r, const std::wstring& v) { r.DoCatchUp = v == L"1"; },
     [](const ServerTaskData& r, uint32_t) { return std::wstring(r.DoCatchUp ? L"1" : L"0"); }},
    {L"ClientTimezoneOffset", [](ServerTaskData& r, const std::wstring& v) { r.ClientTimezoneOffset = Signed(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.ClientTimezoneOffset); }},
    {L"TaskID", [](ServerTaskData& r, const std::wstring& v) { r.TaskID = Unsigned(v); },
     [](const ServerTaskData& r, uint32_t) { return Num2Str(r.TaskID); }},
};

const Field* FindField(const std::wstring& upperName) {
    // Built once, at the first call. The keys are upper case, so callers must pass the name
    // through Upper first; the pointers stay valid because kFields is static.
    static const std::map<std::wstring, const Field*> byName = [] {
        std::map<std::wstring, const Field*> names;
        for (const Field& field : kFields) names.emplace(Upper(field.name), &field);
        return names;
    }();
    const auto found = byName.find(upperName);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

CServerTaskPersistence::CServerTaskPersistence(std::wstring path, CServerTasks& table)
    : m_path(std::move(path)), m_table(table) {}

// Does not return, so callers need no exit of their own after it.
void CServerTaskPersistence::Malformed() const { throw MakeNodeException(kTaskFileMalformed, m_path); }

void CServerTaskPersistence::Load() {
    try {
        parse(m_path);
    } catch (const CKvLocalizedException&) {
        // Localized exceptions keep their own message; only other failures are reported as a
        // malformed file.
        throw;
    } catch (const Exception&) {
        // Broken XML, a DOCTYPE, an unreadable file.
        Malformed();
    }
}

// Depth 0 is the root element. A known name at the wrong depth is refused as well, for instance
// COMMANDNAME at depth 2. The comparison expects upper case, which lets the file spell its names
// in any case.
void CServerTaskPersistence::CheckElement(int depth, const std::wstring& name) {
    bool known = false;
    switch (depth) {
    case 0: known = name == L"SERVERTASKS"; break;
    case 1: known = name == L"SERVERTASK"; break;
    case 2: known = name == L"COMMAND" || FindField(name); break;
    case 3: known = name == L"COMMANDNAME" || name == L"COMMANDID" || name == L"PARAMETERS"; break;
    case 4: known = name == L"PARAMETER"; break;
    case 5: known = name == L"PARAMETERNAME" || name == L"PARAMETERVALUE"; break;
    default: break;
    }
    if (!known) Malformed();
}

void CServerTaskPersistence::onElement(int depth, const std::wstring& name) { CheckElement(depth, Upper(name)); }

void CServerTaskPersistence::onBranch(int depth, const std::wstring& name) { CheckElement(depth, Upper(name)); }

void CServerTaskPersistence::onElementContents(int depth, const std::wstring& name, const std::wstring& contents) {
    const std::wstring upper = Upper(name);
    // Text standing directly in a task element is ignored.
    if (depth == 1) return;
    if (depth == 2 && upper != L"COMMAND") {
        // NodeID must be caught here because its entry has no reader. For the other names
        // FindField cannot return null, as CheckElement admits only COMMAND and the names in
        // kFields at this depth.
        if (upper == L"NODEID")
            m_nodeId = Unsigned(contents);
        else
            FindField(upper)->read(m_record, contents);
        return;
    }
    if (depth == 3 && upper == L"COMMANDNAME") {
        m_record.Command.name = contents;
        return;
    }
    if (depth == 3 && upper == L"COMMANDID") {
        m_record.CommandID = Unsigned(contents);
        return;
    }
    // CheckElement admits two names at this depth, so whatever is not the parameter's name is its
    // value.
    if (depth == 5) {
        (upper == L"PARAMETERNAME" ? m_parameter.name : m_parameter.value) = contents;
        return;
    }
    // Reached by text where only child elements belong, such as directly inside Command or
    // Parameters.
    Malformed();
}

void CServerTaskPersistence::EndTask() {
    // Tasks enter the table one by one as their elements end, so an unknown element in the third
    // task throws after the first two were handed over.
    m_table.LoadTask(m_nodeId, m_record);
    // Reset so that a field absent from the next task gets its default and not this task's value.
    m_record = ServerTaskData();
    m_nodeId = kServerTaskNoNode;
}

void CServerTaskPersistence::onEndBranch(int depth, const std::wstring& name) {
    const std::wstring upper = Upper(name);
    if (depth == 4 && upper == L"PARAMETER") {
        // Stored at the end of the element, so name and value may come in either order. The reset
        // keeps a half-filled parameter from inheriting the missing half.
        m_record.Command.parameters.push_back(m_parameter);
        m_parameter = CommandParameterRecord();
    } else if (depth == 1 && upper == L"SERVERTASK") {
        EndTask();
    }
}

void CServerTaskPersistence::onEndElement(int depth, const std::wstring& name) {
    // An empty parameter or task element.
    const std::wstring upper = Upper(name);
    // A parameter without name and value still takes its place in the list, so the number and
    // order of parameters are kept.
    if (depth == 4 && upper == L"PARAMETER") m_record.Command.parameters.push_back(CommandParameterRecord());
    if (depth == 1 && upper == L"SERVERTASK") EndTask();
}

void CServerTaskPersistence::Write(const std::wstring& path,
                                   const std::vector<std::pair<uint32_t, ServerTaskData>>& tasks) {
    TaskFileWriter out;
    if (tasks.empty()) {
        out.Empty(L"ServerTasks", 0);
    } else {
        out.Open(L"ServerTasks", 0);
        for (const auto& [nodeId, record] : tasks) {
            out.Open(L"ServerTask", 1);
            // The depths passed here and below must agree with those in CheckElement, or Load
            // would refuse the file.
            for (const Field& field : kFields) out.Text(field.name, field.write(record, nodeId), 2);
            out.Open(L"Command", 2);
            out.Text(L"CommandName", record.Command.name, 3);
            out.Text(L"CommandID", Num2Str(record.CommandID), 3);
            if (record.Command.parameters.empty()) {
                out.Empty(L"Parameters", 3);
            } else {
                out.Open(L"Parameters", 3);
                for (const CommandParameterRecord& parameter : record.Command.parameters) {
                    out.Open(L"Parameter", 4);
                    out.Text(L"ParameterName", parameter.name, 5);
                    out.Text(L"ParameterValue", parameter.value, 5);
                    out.Close(L"Parameter", 4);
                }
                out.Close(L"Parameters", 3);
            }
            out.Close(L"Command", 2);
            out.Close(L"ServerTask", 1);
        }
        out.Close(L"ServerTasks", 0);
    }
    // The text is complete before the file is touched, so an exception while building it leaves
    // the stored tasks as they were.
    WriteFileAtomic(path, out.Bytes());
}
