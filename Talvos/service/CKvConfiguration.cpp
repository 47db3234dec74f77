#include "service/CKvConfiguration.h"

#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"

#include <cerrno>

CKvConfiguration::CKvConfiguration(const std::wstring& directory) : m_directory(directory) {
    static const wchar_t* const kThreadDefaults[kJobGroupCount] = {L"10", L"20", L"-1", L"-1"};
    static const wchar_t* const kDynamicDefaults[kJobGroupCount] = {L"True", L"False", L"False", L"False"};
    size_t i = 0;
    for (int group = 0; group < kJobGroupCount; ++group) {
        const std::wstring section = L"JobGroup" + std::to_wstring(group);
        AddEntry(m_table, i++, section, L"ThreadCount", INI_TYPE_INT, &m_threadCount[group], kThreadDefaults[group]);
        AddEntry(m_table, i++, section, L"DynamicThreadCount", INI_TYPE_BOOL, &m_dynamicThreadCount[group],
                 kDynamicDefaults[group]);
    }
    AddEntry(m_table, i++, L"Jobs", L"NetworkBrowseJob", INI_TYPE_INT, &m_networkBrowseJob, L"0");
    AddEntry(m_table, i++, L"Jobs", L"ComputerConfigJob", INI_TYPE_INT, &m_computerConfigJob, L"1");
    AddEntry(m_table, i++, L"Jobs", L"ComputerInfoJob", INI_TYPE_INT, &m_computerInfoJob, L"1");
    AddEntry(m_table, i++, L"Jobs", L"ComputerSetupJob", INI_TYPE_INT, &m_computerSetupJob, L"1");
    EndTable(m_table, i);
}

CKvConfiguration::~CKvConfiguration() = default;

std::wstring CKvConfiguration::GetIniPath() const { return CPathString(m_directory).getExtend(L"KvConfig.ini"); }

bool CKvConfiguration::Load() { return Read(GetIniPath(), &m_table); }

bool CKvConfiguration::Save() { return Write(GetIniPath(), &m_table); }

void CKvConfiguration::CheckGroup(int group) {
    if (group < 0 || group >= kJobGroupCount)
        throw Exception(L"There is no job group " + std::to_wstring(group), EINVAL);
}

int32_t CKvConfiguration::GetThreadCount(int group) const {
    CheckGroup(group);
    return m_threadCount[group];
}

bool CKvConfiguration::GetDynamicThreadCount(int group) const {
    CheckGroup(group);
    return m_dynamicThreadCount[group];
}

void CKvConfiguration::SetThreadCount(int group, int32_t threads) {
    CheckGroup(group);
    m_threadCount[group] = threads;
}

void CKvConfiguration::SetDynamicThreadCount(int group, bool dynamic) {
    CheckGroup(group);
    m_dynamicThreadCount[group] = dynamic;
}

int CKvConfiguration::GetUsedJobGroupCount() const {
    int used = 0;
    while (used < kJobGroupCount && m_threadCount[used] != kUnusedGroup) ++used;
    return used;
}
