#pragma once
// The parser of one part of a product configuration template (config,
// setup, modify or commands). TemplatesParser hands it the reader's events
// of its part; it fills its target configuration and throws the server's
// localized messages 7257 to 7262 for what the grammar does not allow.

#include "ConfigurationRecords.h"

#include <string>

// Flags of a template part.
constexpr int32_t kConfigurationEmpty = 0;
constexpr int32_t kConfigurationNotAvailable = 1;
constexpr int32_t kConfigurationAvailable = 2;

class ConfTemplateParser {
public:
    // Sets the target's flags to "not available".
    ConfTemplateParser(ConfigurationRecord& target, bool commands, bool profilesOff);

    void SetTemplatePath(const std::wstring& path) { m_path = path; }

    void onElement(int depth, const std::wstring& name);
    void onBranch(int depth, const std::wstring& name);
    void onAttribute(int depth, const std::wstring& name, const std::wstring& value);
    void onEndBranch(int depth, const std::wstring& name);

private:
    enum class Position { None, Part, Section, Subsection, Parameter };

    // The content of a config part with a profile name, while profiles are off.
    bool Skipping() const { return m_profilesOff && m_partName == L"config" && !m_profileName.empty(); }
    void PartAttribute(const std::wstring& name, const std::wstring& value);
    void SectionAttribute(const std::wstring& name, const std::wstring& value);
    void ParameterAttribute(const std::wstring& name, const std::wstring& value);

    ConfigurationRecord& m_target;
    bool m_commands;
    bool m_profilesOff;
    std::wstring m_path;
    std::wstring m_partName;
    std::wstring m_profileName;
    std::wstring m_profileLabel;
    std::wstring m_subsectionLabel;
    Position m_position = Position::None;
};
