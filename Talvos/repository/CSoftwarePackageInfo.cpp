#include "repository/CSoftwarePackageInfo.h"

#include "repository/RepositoryErrors.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

CSoftwarePackageInfo::CSoftwarePackageInfo() = default;

bool CSoftwarePackageInfo::IsSamePackage(const CSoftwarePackageInfo& other) const {
    return m_id == other.m_id && m_installer == other.m_installer && m_plugin == other.m_plugin;
}

void CSoftwarePackageInfo::SetOsVersion(const std::wstring& text) {
    if (!m_os.SetList(text)) ThrowRepositoryError(7329, m_name, text);
}

void CSoftwarePackageInfo::AppendToTree(CConfigTree& tree) const {
    CConfigTree* entry = tree.AddChild(L"Software");
    entry->AddChild(L"ID", std::to_wstring(m_id));
    entry->AddChild(L"Name", m_name);
    entry->AddChild(L"MaxCount", std::to_wstring(m_maxCount));
    entry->AddChild(L"WithInstaller", m_withInstaller ? L"1" : L"0");
    entry->AddChild(L"Installer", m_installer);
    entry->AddChild(L"PluginFile", m_plugin);
    entry->AddChild(L"Version", m_version);
    entry->AddChild(L"Static", m_static ? L"1" : L"0");
    entry->AddChild(L"Icons", m_icon);
    CConfigTree* files = entry->AddChild(L"Files");
    int n = 0;
    for (const std::wstring& file : m_files) files->AddChild(L"File" + std::to_wstring(n++), file);
}

bool IsPlainPackageFileName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::wstring CSoftwarePackageInfo::FindUnsafeFileName() const {
    for (const std::wstring* name : {&m_installer, &m_templateFile, &m_plugin, &m_reportLib, &m_guiPlugin, &m_icon})
        if (!name->empty() && !IsPlainPackageFileName(*name)) return *name;
    for (const std::wstring& file : m_files)
        if (!IsPlainPackageFileName(file)) return file.empty() ? std::wstring(L"(empty)") : file;
    return {};
}
