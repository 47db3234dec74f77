// The session's work on the products of the software repository: the
// root's data sets refreshed from a product's GUI plug-in defaults or its
// configuration template, node data read against them, and profiles.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"

#include "ConfigurationRecords.h"
#include "DataTypes/CConfigTree.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/NodeDataMerge.h"
#include "repository/CSoftwareRepository.h"
#include "repository/TemplatesParser.h"
#include "service/ServerGlobals.h"

#include <iterator>
#include "corlibw/CKvLogger.h"

namespace {

constexpr int kSetup = 0;
constexpr int kConfiguration = 1;
constexpr int kModify = 2;

NodeDataTemplate FromDefaults(const CPluginConfigData& defaults) {
    NodeDataTemplate result;
    for (const auto& [section, keys] : defaults) {
        NodeDataTemplateSection out{section, {}};
        for (const auto& [key, value] : keys) out.parameters.push_back({key, value});
        result.push_back(std::move(out));
    }
    return result;
}

NodeDataTemplate FromTemplatePart(const ConfigurationRecord& part) {
    NodeDataTemplate result;
    for (const ConfigurationSectionRecord& section : part.sections) {
        NodeDataTemplateSection out{section.name, {}};
        for (const ConfigurationParameterRecord& parameter : section.parameters)
            out.parameters.push_back({parameter.name, parameter.value});
        result.push_back(std::move(out));
    }
    return result;
}

// A template or defaults as a data tree (section children, key grandchildren).
void ToTree(const NodeDataTemplate& data, CConfigTree& tree) {
    tree.DeleteChildren();
    for (const NodeDataTemplateSection& section : data) {
        CConfigTree* child = tree.SetChild(section.name, L"");
        for (const NodeDataTemplateParameter& parameter : section.parameters)
            child->SetChild(parameter.name, parameter.defaultValue);
    }
}

CSoftwareRepository& Repository() {
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) CKvSession::ThrowNotAvailableYet(L"The software repository");
    return *repository;
}

}  // namespace

bool CKvSession::ReadNodeData(uint32_t nodeId, uint32_t productId, int kind, ConfigurationRecord& description,
                              CConfigTree& inherited, CConfigTree& effective, CConfigTree& own) {
    CSoftwareRepository& repository = Repository();
    CNodeManager* manager = GetNodeManager();
    if (!manager) throw Exception(L"The session has not been started.", -1);
    const std::wstring name = repository.GetSoftwareName(productId);
    CNodeContainer& container = GetNodeContainer();
    bool rootData = false;

    if (kind == kSetup || kind == kModify) {
        CPluginConfigData defaults;
        bool hasSetup = false;
        const bool fromPlugin = repository.GetSetupDefaults(productId, defaults, hasSetup);
        if (fromPlugin && (kind == kSetup || hasSetup)) {
            const NodeDataTemplate data = FromDefaults(defaults);
            if (!manager->MergeRootSetupDefaults(productId, data)) return false;
            if (nodeId == CNodeContainer::kRootId) ToTree(data, inherited);
            rootData = true;
        } else {
            const uint32_t message = kind == kSetup ? 7166 : 7474;
            CProductTemplate productTemplate;
            if (!BuildProductConfigTemplate(repository, productId, productTemplate))
                ThrowServerMessage(-1, message, name);
            const ConfigurationRecord& part = kind == kSetup ? productTemplate.setup : productTemplate.modify;
            if (part.flags == kConfigurationNotAvailable) ThrowServerMessage(-1, message, name);
            const NodeDataTemplate data = FromTemplatePart(productTemplate.setup);
            if (!manager->SetRootSetupData(productId, data)) ThrowServerMessage(-1, 7166, name);
            description = part;
            if (nodeId == CNodeContainer::kRootId) ToTree(data, inherited);
            rootData = true;
        }
    } else {
        CPluginConfigData defaults;
        if (repository.GetConfigDefaults(productId, defaults)) {
            const NodeDataTemplate data = FromDefaults(defaults);
            if (!manager->MergeRootConfigDefaults(productId, data)) return false;
            if (nodeId == CNodeContainer::kRootId) ToTree(data, inherited);
        } else {
            CProductTemplate productTemplate;
            if (!BuildProductConfigTemplate(repository, productId, productTemplate) ||
                productTemplate.config.sections.empty())
                ThrowServerMessage(-1, 7468, name);
            const NodeDataTemplate data = FromTemplatePart(productTemplate.config);
            if (!manager->SetRootConfigData(productId, data)) ThrowServerMessage(-1, 7468, name);
            description = productTemplate.config;
            if (nodeId == CNodeContainer::kRootId) ToTree(data, inherited);
        }
        rootData = true;
    }
    if (!rootData) return false;

    const bool configuration = kind == kConfiguration;
    auto read = [&](uint32_t id, CConfigTree& out, bool ownOnly) {
        return configuration ? container.GetNodeConfigData(id, productId, out, ownOnly)
                             : container.GetNodeSetupData(id, productId, out, ownOnly);
    };
    if (!read(nodeId, effective, false) || !read(nodeId, own, true)) return false;
    uint32_t parent = 0;
    if (nodeId != CNodeContainer::kRootId && container.GetParentId(nodeId, parent)) {
        inherited.DeleteChildren();
        if (!read(parent, inherited, false)) return false;
    }
    return true;
}

void CKvSession::RestoreRootProductData(uint32_t productId) {
    CSoftwareRepository* repository = GetSoftwareRepository();
    CNodeManager* manager = GetNodeManager();
    if (!repository || !manager || !repository->HasSoftware(productId)) return;
    try {
        CProductTemplate productTemplate;
        bool built = false, haveTemplate = false;
        auto productTemplateOnce = [&]() -> bool {
            if (!built) {
                built = true;
                haveTemplate = BuildProductConfigTemplate(*repository, productId, productTemplate);
            }
            return haveTemplate;
        };
        CPluginConfigData setup;
        bool hasSetup = false;
        if (repository->GetSetupDefaults(productId, setup, hasSetup))
            manager->MergeRootSetupDefaults(productId, FromDefaults(setup));
        else if (productTemplateOnce())
            manager->SetRootSetupData(productId, FromTemplatePart(productTemplate.setup));
        CPluginConfigData config;
        if (repository->GetConfigDefaults(productId, config))
            manager->MergeRootConfigDefaults(productId, FromDefaults(config));
        else if (productTemplateOnce())
            manager->SetRootConfigData(productId, FromTemplatePart(productTemplate.config));
    } catch (const Exception&) {
        // A template that does not parse leaves the root as it is.
    }
}

std::vector<std::pair<std::wstring, std::wstring>> CKvSession::GetProfileInfo(uint32_t productId) {
    std::vector<std::pair<std::wstring, std::wstring>> profiles;
    CProductTemplate productTemplate;
    if (!BuildProductConfigTemplate(Repository(), productId, productTemplate)) return profiles;
    std::pair<std::wstring, std::wstring> current(L"", L"#####");
    for (const ConfigurationSectionRecord& section : productTemplate.config.sections) {
        if (section.profileLabel == current.second) continue;
        current.second = section.profileLabel;
        const size_t close = section.name.find(L']');
        if (!section.name.empty() && section.name[0] == L'[' && close != std::wstring::npos)
            current.first = section.name.substr(1, close - 1);
        profiles.push_back(current);
    }
    return profiles;
}

void CKvSession::MergeAgentDefaults() {
    constexpr uint32_t kAgentProductId = 3;
    CSoftwareRepository* repository = GetSoftwareRepository();
    CNodeManager* manager = GetNodeManager();
    if (!repository || !manager) return;
    // A login does not wait for an import or update to end: the defaults
    // reach the root with the next read of the agent's data.
    if (repository->IsBusy()) {
        KVLOG(KvLogInfo, L"The software repository is busy; the agent's defaults are merged later.");
        return;
    }
    if (!repository->HasGuiPlugin(kAgentProductId)) return;
    try {
        CPluginConfigData config;
        if (repository->GetConfigDefaults(kAgentProductId, config))
            manager->MergeRootConfigDefaults(kAgentProductId, FromDefaults(config));
        CPluginConfigData setup;
        bool hasSetup = false;
        if (repository->GetSetupDefaults(kAgentProductId, setup, hasSetup))
            manager->MergeRootSetupDefaults(kAgentProductId, FromDefaults(setup));
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The agent's defaults could not be merged into the root: " << e.text());
    }
}

bool CKvSession::GetNodeCommand(uint32_t nodeId, uint32_t softwareId, uint32_t commandId,
                                ConfigurationRecord& description, CConfigTree& data) {
    CSoftwareRepository& repository = Repository();
    std::wstring name;
    GuiPluginCommandList fromPlugin;
    if (repository.GetCommands(softwareId, fromPlugin) && commandId < fromPlugin.size()) {
        auto command = fromPlugin.begin();
        std::advance(command, commandId);
        ConfigurationSectionRecord section;
        section.name = command->name;
        section.label = command->label;
        section.help = command->help;
        description.sections.push_back(section);
        name = command->name;
    } else {
        CProductTemplate productTemplate;
        if (!BuildProductConfigTemplate(repository, softwareId, productTemplate) ||
            commandId >= productTemplate.commands.sections.size())
            ThrowServerMessage(-1, 7469, repository.GetSoftwareName(softwareId), CKvMessageParam(commandId, 10));
        description.flags = productTemplate.commands.flags;
        description.sections.push_back(productTemplate.commands.sections[commandId]);
        name = productTemplate.commands.sections[commandId].name;
    }
    return GetNodeContainer().GetNodeCommand(nodeId, name, data);
}
