#include "service/ModuleVersions.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/ModuleInfo.h"

const std::vector<std::wstring>& GetServerModuleNames() {
    // The SOAP runtime of this build lives in the schema library, which
    // carries the build's version; gSOAP's own library carries none.
    static const std::vector<std::wstring> names = {L"talvos.exe", L"corlibw.dll", L"EnterpriseSoap.dll"};
    return names;
}

void CollectModuleVersions(const std::wstring& directory, const std::vector<std::wstring>& names,
                           std::vector<CModuleVersionRecord>& out) {
    for (const std::wstring& name : names) {
        if (name.empty()) break;
        CModuleVersionRecord record;
        record.componentName = name;
        try {
            ModuleInfo info;
            GetModuleInfo(CPathString(directory).getExtend(name), info);
            record.version = info.version;
            record.details = info.details;
        } catch (const Exception&) {
            record.version = L"-";
            record.details = L"-";
        }
        out.push_back(record);
    }
}

void LogModuleVersions(const std::wstring& directory, const std::vector<std::wstring>& names) {
    std::vector<CModuleVersionRecord> records;
    CollectModuleVersions(directory, names, records);
    for (const CModuleVersionRecord& record : records)
        KVLOG(KvLogInfo, record.componentName << L": " << record.version);
}
