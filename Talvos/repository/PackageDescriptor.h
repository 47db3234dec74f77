#pragma once
// The descriptor of a product package: a small text file ("<name>.pkg")
// with one KEY=VALUE or KEY:VALUE entry a line, naming the product and the
// files of its package. UTF-16LE with its byte-order mark, or 8-bit text
// read as UTF-8. "#" starts a comment anywhere on a line; keys compare
// without regard to case; a later key wins; unknown keys are ignored.

#include <cstdint>
#include <string>

class PackageDescriptor {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    explicit PackageDescriptor(const std::wstring& path);

    // Reads the file. True when it was read and the record is complete: an
    // id, a name, a plug-in file, an installer archive, and a template or a
    // GUI plug-in file. A line that is not exactly one key and one value, an
    // ID that is not decimal digits or does not fit below 4294967295, or a
    // file that cannot be read give false.
    bool Parse();

    uint32_t GetId() const { return m_id; }
    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetTemplateFile() const { return m_templateFile; }
    const std::wstring& GetPluginFile() const { return m_pluginFile; }
    const std::wstring& GetInstallerArchive() const { return m_installerArchive; }
    const std::wstring& GetDescriptorPath() const { return m_path; }
    const std::wstring& GetReportLibrary() const { return m_reportLibrary; }
    const std::wstring& GetVendor() const { return m_vendor; }
    const std::wstring& GetOperatingSystems() const { return m_operatingSystems; }
    const std::wstring& GetVersion() const { return m_version; }
    const std::wstring& GetGuiPluginFile() const { return m_guiPluginFile; }
    const std::wstring& GetIconFile() const { return m_iconFile; }
    const std::wstring& GetLowestServerVersion() const { return m_lowestServerVersion; }

private:
    bool ParseLine(std::wstring line);

    uint32_t m_id = kNoId;
    std::wstring m_name;
    std::wstring m_templateFile;
    std::wstring m_pluginFile;
    std::wstring m_installerArchive;
    std::wstring m_path;
    std::wstring m_reportLibrary;
    std::wstring m_vendor;
    std::wstring m_operatingSystems;
    std::wstring m_version;
    std::wstring m_guiPluginFile;
    std::wstring m_iconFile;
    std::wstring m_lowestServerVersion;
};
