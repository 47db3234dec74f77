#pragma once
// One entry of the software repository: an installable product package
// (imported from a package file) or a plain set of files that a console
// uploaded to be copied to computers.

#include "repository/CSWPackageOsChecker.h"

#include <cstdint>
#include <list>
#include <string>

class CConfigTree;

class CSoftwarePackageInfo {
public:
    CSoftwarePackageInfo();

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    const std::wstring& GetInstaller() const { return m_installer; }
    void SetInstaller(const std::wstring& v) { m_installer = v; }
    const std::wstring& GetTemplateFile() const { return m_templateFile; }
    void SetTemplateFile(const std::wstring& v) { m_templateFile = v; }
    const std::wstring& GetPlugin() const { return m_plugin; }
    void SetPlugin(const std::wstring& v) { m_plugin = v; }
    const std::wstring& GetReportLib() const { return m_reportLib; }
    void SetReportLib(const std::wstring& v) { m_reportLib = v; }
    const std::wstring& GetGuiPlugin() const { return m_guiPlugin; }
    void SetGuiPlugin(const std::wstring& v) { m_guiPlugin = v; }
    const std::wstring& GetIcon() const { return m_icon; }
    void SetIcon(const std::wstring& v) { m_icon = v; }
    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& v) { m_name = v; }
    bool GetWithInstaller() const { return m_withInstaller; }
    void SetWithInstaller(bool v) { m_withInstaller = v; }
    uint32_t GetMaxCount() const { return m_maxCount; }
    void SetMaxCount(uint32_t v) { m_maxCount = v; }
    const std::list<std::wstring>& GetFiles() const { return m_files; }
    std::list<std::wstring>& GetFiles() { return m_files; }
    void SetFiles(const std::list<std::wstring>& v) { m_files = v; }
    bool GetStatic() const { return m_static; }
    void SetStatic(bool v) { m_static = v; }
    const std::wstring& GetVersion() const { return m_version; }
    void SetVersion(const std::wstring& v) { m_version = v; }

    // Id, Installer and Plugin equal.
    bool IsSamePackage(const CSoftwarePackageInfo& other) const;
    // Hands the text to the OS checker; a refused text throws the server's
    // localized exception 7329 (package name, text).
    void SetOsVersion(const std::wstring& text);
    const std::wstring& GetOsVersionText() const { return m_os.GetList(); }
    bool CheckOs(uint32_t osCode) const { return m_os.IsSupported(osCode); }

    // Adds the entry as a child "Software" of the console list.
    void AppendToTree(CConfigTree& tree) const;

    // Every file name of the entry (Installer, TemplateFile, Plugin,
    // ReportLib, GuiPlugin, Icon and the files) is a plain name: not empty
    // where set, no folder part, not "." or "..". The first offending name,
    // or empty when all are plain.
    std::wstring FindUnsafeFileName() const;

private:
    uint32_t m_id = 0xFFFFFFFFu;
    std::wstring m_installer;
    std::wstring m_templateFile;
    std::wstring m_plugin;
    std::wstring m_reportLib;
    std::wstring m_guiPlugin;
    std::wstring m_icon;
    std::wstring m_name;
    bool m_withInstaller = true;
    uint32_t m_maxCount = 100000;
    std::list<std::wstring> m_files;
    bool m_static = false;
    std::wstring m_version;
    CSWPackageOsChecker m_os;
};

// Whether a file name of an entry may be used as it stands inside a package
// folder: no "/" or "\", not "." or "..", no control characters.
bool IsPlainPackageFileName(const std::wstring& name);
