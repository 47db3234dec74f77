#pragma once
// A product's configuration template: an XML file whose root "template"
// holds up to four parts, "config", "setup", "modify" and "commands". Parsed
// at once into four configurations; a template that is not well-formed, has
// a DOCTYPE or breaks the grammar throws (the template is then not used).

#include "repository/ConfTemplateParser.h"

#include "corlibw/BasicXMLParser.h"

#include <string>

class CSoftwareRepository;

// The four parts of a template.
struct CProductTemplate {
    ConfigurationRecord config;
    ConfigurationRecord setup;
    ConfigurationRecord commands;
    ConfigurationRecord modify;
};

class TemplatesParser : public BasicXMLParser {
public:
    // profilesOff: the content of a config part with a profile name is left
    // out (the server's use_config_profiles is off).
    TemplatesParser(const std::wstring& path, CProductTemplate& result, bool profilesOff);

protected:
    void onElement(int depth, const std::wstring& name) override;
    void onAttribute(int depth, const std::wstring& name, const std::wstring& value) override;
    void onBranch(int depth, const std::wstring& name) override;
    void onEndBranch(int depth, const std::wstring& name) override;

private:
    void Select(int depth, const std::wstring& name);

    ConfTemplateParser m_commands;
    ConfTemplateParser m_config;
    ConfTemplateParser m_setup;
    ConfTemplateParser m_modify;
    ConfTemplateParser* m_selected;
};

// The template of a package: false when the repository has no such package,
// the package names no template, or the file is not in its folder;
// otherwise the parsed template (the parser's failures pass on). Profiles
// are off unless the server's use_config_profiles is "1" or "true".
bool BuildProductConfigTemplate(CSoftwareRepository& repository, uint32_t softwareId, CProductTemplate& result);
