#include "SnapInUtilities.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"

#include <clocale>
#include <ctime>

namespace SnapIn {

bool DirectoryExists(const std::wstring& path) { return DirExists(path); }

std::wstring ToBackslashes(std::wstring& text) {
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    return text;
}

size_t FindLastOfAny(const std::wstring& text, const std::wstring& characters) { return text.find_last_of(characters); }

std::wstring FileNamePart(const std::wstring& path) {
    std::wstring text = path;
    ToBackslashes(text);
    const size_t last = text.rfind(L'\\');
    return last == std::wstring::npos ? text : text.substr(last + 1);
}

std::wstring JoinPath(const std::wstring& directory, const std::wstring& name) {
    if (directory.empty()) return name;
    const bool separated = directory.back() == L'/' || directory.back() == L'\\';
    return directory + (separated ? L"" : L"/") + name;
}

std::wstring FormatDateTime(int64_t seconds) {
    // localtime_r applies the offset of the given moment, so a summer time
    // shows its summer clock time whatever the present season.
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&value, &local)) return L"-";
    // The short date of the user's locale.
    static const bool localeSet = [] {
        std::setlocale(LC_TIME, "");
        return true;
    }();
    (void)localeSet;
    char date[64] = {}, time[32] = {};
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return Utf8ToWide(date) + L" " + Utf8ToWide(time);
}

bool IsUnicodeFileSafe(const std::wstring& path) {
    try {
        return IsUnicodeFile(path);
    } catch (...) {
        return false;
    }
}

void GetModuleVersionInfo(const std::wstring& directory, const std::vector<std::wstring>& names,
                          std::vector<CModuleVersionRecord>& records) {
    for (const std::wstring& name : names) {
        if (name.empty()) break;
        CModuleVersionRecord record;
        record.componentName = name;
        ModuleInfo info;
        try {
            GetModuleInfo(JoinPath(directory, name), info);
            record.version = info.version;
            record.details = info.details;
        } catch (const Exception&) {
            record.version = L"-";
            record.details = L"-";
        }
        records.push_back(record);
    }
}

const std::vector<std::wstring>& ConsoleModuleNames() {
    static const std::vector<std::wstring> names = {L"libTalvo.so", L"libcorlibw.so", L"libEnterpriseSoap.so",
                                                    L"libKvPack.so"};
    return names;
}

}  // namespace SnapIn
