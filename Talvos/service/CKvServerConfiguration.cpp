#include "service/CKvServerConfiguration.h"

#include "corlibw/CPathString.h"

CKvServerConfiguration::CKvServerConfiguration(const std::wstring& directory) : m_directory(directory) {
    size_t i = 0;
    AddEntry(m_table, i++, L"Nodes", L"NodeSaveInterval", INI_TYPE_UINT, &m_nodeSaveInterval, L"1800");
    EndTable(m_table, i);
}

CKvServerConfiguration::~CKvServerConfiguration() = default;

std::wstring CKvServerConfiguration::GetIniPath() const { return CPathString(m_directory).getExtend(L"talvos.ini"); }

bool CKvServerConfiguration::Load() { return Read(GetIniPath(), &m_table); }

bool CKvServerConfiguration::Save() { return Write(GetIniPath(), &m_table); }

std::wstring CKvServerConfiguration::GetSoftwareDirectory() const {
    return CPathString(m_directory).getExtend(L"Software");
}

std::wstring CKvServerConfiguration::GetSoftwareIniName() const { return L"Software.ini"; }
