// SchemaLift: brings the event database from schema 1.x to 2.1.
// Command line: none is read. Exit code 0 when the run ends normally (also
// when nothing had to be done), 1 when a database error ended it.

#include "CSchemaLift.h"

#include "EvhostDb/CEvhostDbSettings.h"
#include "EvhostDb/COdbcConnection.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <unistd.h>

#include <cstdio>

namespace {
std::wstring ProgramDirectory() {
    const std::wstring program = GetProgramFilePath();
    if (program.empty()) return L".";
    return CPathString(program).GetPath();
}

// The log: "logs/SchemaLift.log" below the server's data directory, or below
// the program's directory when the registry does not name one.
void OpenLog() {
    std::wstring base;
    if (!GetRegKeyValue(HKEY_LOCAL_MACHINE, L"Software\\Orlani\\Dxr Enterprise Console", L"ServerDataPath", base) ||
        base.empty())
        base = ProgramDirectory();
    CPathString logs = CPathString(base).getExtend(L"logs");
    try {
        if (!DirExists(logs, true)) throw Exception(L"the directory " + logs + L" cannot be created");
        CKvLogger::instance().initlog(logs.getExtend(L"SchemaLift.log"), CKvLoggerConfiguration(KvLogInfo));
    } catch (const Exception& e) {
        fprintf(stderr, "SchemaLift: no log file: %s\n", e.what());
    }
}

void LogInfo(const std::wstring& text) {
    CKvLogger& logger = CKvLogger::instance();
    if (logger.isEnabledFor(KvLogInfo)) logger.log(KvLogInfo, text, "SchemaLift", __LINE__);
}
}  // namespace

int main() {
    OpenLog();
    try {
        const std::wstring connectionString = CEvhostDbSettings().GetConnectionString();
        COdbcConnection connection;
        connection.Connect(connectionString);
        CSchemaLift lift(connection);
        CSchemaLift::Result result = lift.Run();
        const std::wstring version = Num2Str(lift.Major()) + L"." + Num2Str(lift.Minor());
        if (result == CSchemaLift::Result::NothingToDo) {
            LogInfo(L"The event database has schema version " + version + L"; nothing to do");
        } else {
            std::wstring skipped;
            for (size_t number : lift.SkippedFailures()) skipped += (skipped.empty() ? L" " : L", ") + Num2Str(number);
            LogInfo(L"Upgraded the event database from schema version " + version + L" to 2.1" +
                    (skipped.empty() ? std::wstring() : L"; optional statements skipped:" + skipped));
        }
        return 0;
    } catch (const Exception& e) {
        const std::wstring text = L"Error in SchemaLift " + e.text();
        CKvLogger& logger = CKvLogger::instance();
        if (logger.isEnabledFor(KvLogError)) logger.log(KvLogError, text, "SchemaLift", __LINE__);
        fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
        return 1;
    } catch (const std::exception& e) {
        const std::wstring text = L"Error in SchemaLift " + Utf8ToWide(e.what());
        CKvLogger& logger = CKvLogger::instance();
        if (logger.isEnabledFor(KvLogError)) logger.log(KvLogError, text, "SchemaLift", __LINE__);
        fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
        return 1;
    }
}
