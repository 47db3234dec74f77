#include "repository/TemplatesParser.h"

#include "repository/CSoftwareRepository.h"

#include "corlibw/FileUtils.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

TemplatesParser::TemplatesParser(const std::wstring& path, CProductTemplate& result, bool profilesOff)
    : m_commands(result.commands, true, profilesOff),
      m_config(result.config, false, profilesOff),
      m_setup(result.setup, false, profilesOff),
      m_modify(result.modify, false, profilesOff),
      m_selected(&m_commands) {
    for (ConfTemplateParser* part : {&m_commands, &m_config, &m_setup, &m_modify}) part->SetTemplatePath(path);
    parse(path);
}

void TemplatesParser::Select(int depth, const std::wstring& name) {
    if (depth != 1) return;
    if (name == L"commands")
        m_selected = &m_commands;
    else if (name == L"config")
        m_selected = &m_config;
    else if (name == L"setup")
        m_selected = &m_setup;
    else if (name == L"modify")
        m_selected = &m_modify;
}

void TemplatesParser::onElement(int depth, const std::wstring& name) {
    Select(depth, name);
    m_selected->onElement(depth, name);
}

void TemplatesParser::onAttribute(int depth, const std::wstring& name, const std::wstring& value) {
    m_selected->onAttribute(depth, name, value);
}

void TemplatesParser::onBranch(int depth, const std::wstring& name) {
    if (depth == 0 && name == L"template") return;
    Select(depth, name);
    m_selected->onBranch(depth, name);
}

void TemplatesParser::onEndBranch(int depth, const std::wstring& name) {
    if (depth == 0 && name == L"template") return;
    m_selected->onEndBranch(depth, name);
}

bool BuildProductConfigTemplate(CSoftwareRepository& repository, uint32_t softwareId, CProductTemplate& result) {
    if (!repository.HasSoftware(softwareId)) return false;
    const CSoftwarePackageInfo entry = repository.GetSoftware(softwareId);
    if (entry.GetTemplateFile().empty()) return false;
    const std::wstring path = repository.GetPackageFilePath(entry, entry.GetTemplateFile());
    if (!FileExists(path)) return false;
    const CServerServiceConfig* config = GetServerConfig();
    const bool profilesOff = !(config && config->GetUseConfigProfiles());
    CProductTemplate parsed;
    TemplatesParser parser(path, parsed, profilesOff);
    result = parsed;
    return true;
}
