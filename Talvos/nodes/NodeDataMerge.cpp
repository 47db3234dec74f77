#include "nodes/NodeDataMerge.h"

#include "corlibw/StringUtils.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include <vector>

bool GetSoapUriSetting(std::wstring& value, const std::wstring& section, const std::wstring& key) {
    const CServerServiceConfig* config = GetServerConfig();
    return config && config->GetSoapUriSetting(value, section, key);
}

namespace {

const NodeDataTemplateSection* FindSection(const NodeDataTemplate& templ, const std::wstring& name) {
    for (const NodeDataTemplateSection& section : templ)
        if (section.name == name) return &section;
    return nullptr;
}

bool HasParameter(const NodeDataTemplateSection& section, const std::wstring& name) {
    for (const NodeDataTemplateParameter& parameter : section.parameters)
        if (parameter.name == name) return true;
    return false;
}

}  // namespace

bool MergeNodeData(CConfigTree& data, const NodeDataTemplate& templ, bool keep) {
    if (templ.empty()) {
        data.DeleteChildren();
        return true;
    }
    if (!keep) {
        std::vector<std::wstring> goneSections;
        for (const auto& [sectionName, section] : data.GetChildren()) {
            const NodeDataTemplateSection* known = FindSection(templ, sectionName);
            if (!known) {
                goneSections.push_back(sectionName);
                continue;
            }
            std::vector<std::wstring> goneKeys;
            for (const auto& [keyName, key] : section->GetChildren())
                if (!HasParameter(*known, keyName)) goneKeys.push_back(keyName);
            for (const std::wstring& keyName : goneKeys) section->RemoveChild(keyName);
        }
        for (const std::wstring& sectionName : goneSections) data.RemoveChild(sectionName);
    }
    for (const NodeDataTemplateSection& known : templ) {
        CConfigTree* section = data.GetChild(known.name);
        if (!section) section = data.AddChild(known.name);
        for (const NodeDataTemplateParameter& parameter : known.parameters) {
            if (section->HasKey(parameter.name)) continue;
            std::wstring value = parameter.defaultValue;
            GetSoapUriSetting(value, known.name, parameter.name);
            section->AddChild(parameter.name, value);
        }
    }
    return true;
}

bool MergeNodeDataDefaults(CConfigTree& data, const NodeDataTemplate& defaults) {
    return MergeNodeData(data, defaults, false);
}
