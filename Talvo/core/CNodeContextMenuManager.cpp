#include "CNodeContextMenuManager.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "CopyFilesMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "NodeVerbMessageIds.h"
#include "PluginHostMessageIds.h"
#include "CSoftwareRepositoryNode.h"
#include "CStaticNode.h"

#include "ConfigurationRecords.h"

#include "DataTypes/CConfigTree.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <cwctype>

namespace {

CNodeContextMenuManager::ProductCommandRunner g_productCommandRunner = nullptr;
CNodeContextMenuManager::ProductSheetRunner g_productSheetRunner = nullptr;
CNodeContextMenuManager::CredentialsRunner g_credentialsRunner = nullptr;
CNodeContextMenuManager::CopyFilesRunner g_copyFilesRunner = nullptr;

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

CNodeContextMenuManager::CNodeContextMenuManager(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind,
                                                 bool virtualGroupMember)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_iconKind(iconKind), m_virtualGroupMember(virtualGroupMember) {}

CServerConnection* CNodeContextMenuManager::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CNodeContextMenuManager::AddMenuItems(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds) {
    m_productCommands.clear();
    m_menuProducts.clear();
    m_setupOffered.clear();
    m_modifyOffered.clear();
    m_copyFilesAdded = false;
    HRESULT result = AddAutomaticUpdateItems(placeholder, nodeIds);
    if (SUCCEEDED(result)) result = AddProductDataItems(placeholder, nodeIds);
    if (SUCCEEDED(result)) result = AddProductCommandItems(placeholder, nodeIds);
    if (SUCCEEDED(result)) result = AddCopyFilesItem(placeholder, nodeIds);
    return result;
}

HRESULT CNodeContextMenuManager::AddAutomaticUpdateItems(CMenuPlaceholder& placeholder,
                                                         const std::vector<uint32_t>& nodeIds) {
    m_autoUpdateRead = false;
    m_autoUpdate = CAutomaticUpdateModeRecord();
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return S_OK;
    CAutomaticUpdateModeRecord settings;
    if (!connection->GetAutomaticUpdateModeNodeSettings(m_nodeId, settings)) return S_OK;
    m_autoUpdate = settings;
    m_autoUpdateRead = true;

    const auto checked = [](bool on) { return on ? MF_CHECKED : 0L; };
    HRESULT result = placeholder.AddItem(kInheritCommand, FormatText(MSG_AUTO_UPDATE_INHERIT), std::wstring(),
                                         checked(settings.inherit));
    if (settings.serverNames.empty()) {
        if (SUCCEEDED(result))
            result = placeholder.AddItem(kNoMirrorKnownCommand, FormatText(MSG_AUTO_UPDATE_NO_MIRROR_KNOWN),
                                         std::wstring(), 0);
        return result;
    }
    // The node's own choice is greyed while it inherits its parent's.
    const long own = settings.inherit ? (MF_GRAYED | MF_DISABLED) : 0L;
    if (SUCCEEDED(result))
        result = placeholder.AddItem(kTestModeCommand, FormatText(MSG_AUTO_UPDATE_TEST_MODE), std::wstring(),
                                     own | checked(settings.useTestMode) |
                                         (settings.testModeActivated ? 0L : (MF_GRAYED | MF_DISABLED)));
    if (SUCCEEDED(result))
        result = placeholder.AddItem(kNoMirrorCommand, FormatText(MSG_AUTO_UPDATE_NO_MIRROR), std::wstring(),
                                     own | checked(settings.selectedServer.empty()));
    const size_t count = std::min<size_t>(settings.serverNames.size(), kLastMirrorCommand - kFirstMirrorCommand + 1);
    for (size_t i = 0; i < count && SUCCEEDED(result); ++i) {
        const std::wstring& name = settings.serverNames[i];
        result = placeholder.AddItem(kFirstMirrorCommand + static_cast<long>(i), name, std::wstring(),
                                     own | checked(name == settings.selectedServer));
    }
    return result;
}

bool CNodeContextMenuManager::HasPermission(const std::vector<uint32_t>& nodeIds,
                                            const std::wstring& permission) const {
    if (nodeIds.empty()) return false;
    CServerConnection* connection = Connection();
    return connection && connection->HasNodesPermission(nodeIds, permission);
}

bool CNodeContextMenuManager::CheckNode(const std::vector<uint32_t>& nodeIds, int32_t ignorePendingOps,
                                        int32_t productId) {
    m_softwareInfo.reset();
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return false;
    CNodesSoftwareInfoRecord info;
    if (!connection->GetNodesSoftwareInfo(nodeIds, ignorePendingOps != 0, info)) return false;
    m_softwareInfo = info;
    if (productId < 0) return !info.unionIds.empty();
    return std::find(info.unionIds.begin(), info.unionIds.end(), static_cast<uint32_t>(productId)) !=
           info.unionIds.end();
}

bool CNodeContextMenuManager::GetInstalledProducts(const std::vector<uint32_t>& nodeIds,
                                                   std::vector<uint32_t>& products) {
    CheckNode(nodeIds, 0, -1);
    if (!m_softwareInfo) return false;
    products.insert(products.end(), m_softwareInfo->unionIds.begin(), m_softwareInfo->unionIds.end());
    return true;
}

HRESULT CNodeContextMenuManager::RunAutomaticUpdateCommand(long commandId, bool& handled) {
    const bool mirror = commandId >= kFirstMirrorCommand && commandId <= kLastMirrorCommand;
    if (commandId != kInheritCommand && commandId != kNoMirrorCommand && commandId != kNoMirrorKnownCommand &&
        commandId != kTestModeCommand && !mirror)
        return S_OK;
    handled = true;
    if (commandId == kNoMirrorKnownCommand) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_AUTO_UPDATE_EXPLANATION), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }
    CServerConnection* connection = Connection();
    if (!connection || !m_autoUpdateRead) return S_OK;
    const CAutomaticUpdateModeRecord& s = m_autoUpdate;
    switch (commandId) {
    case kInheritCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, !s.inherit, s.useTestMode, s.selectedServer);
        return S_OK;
    case kNoMirrorCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, s.useTestMode, std::wstring());
        return S_OK;
    case kTestModeCommand:
        connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, !s.useTestMode, s.selectedServer);
        return S_OK;
    default: break;
    }
    const size_t position = static_cast<size_t>(commandId - kFirstMirrorCommand);
    if (position >= s.serverNames.size()) return S_OK;
    connection->SetAutomaticUpdateModeNodeSettings(m_nodeId, s.inherit, s.useTestMode, s.serverNames[position]);
    return S_OK;
}

HRESULT CNodeContextMenuManager::AddProductCommandItems(CMenuPlaceholder& placeholder,
                                                        const std::vector<uint32_t>& nodeIds) {
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return S_OK;
    std::vector<CNodeCommandRecord> commands;
    if (!connection->GetNodesCommands(nodeIds, commands)) return S_OK;
    const size_t count =
        std::min<size_t>(commands.size(), static_cast<size_t>(kCopyFilesCommand - kFirstProductCommand));
    HRESULT result = S_OK;
    for (size_t i = 0; i < count && SUCCEEDED(result); ++i) {
        result =
            placeholder.AddItem(kFirstProductCommand + static_cast<long>(i), commands[i].label, commands[i].help, 0);
        if (SUCCEEDED(result)) m_productCommands.push_back(commands[i]);
    }
    return result;
}

const std::vector<CNodeCommandRecord>& CNodeContextMenuManager::GetProductCommands() const { return m_productCommands; }

void CNodeContextMenuManager::SetProductCommandRunner(ProductCommandRunner runner) { g_productCommandRunner = runner; }

void CNodeContextMenuManager::RunProductCommand(const CNodeCommandRecord& command,
                                                const std::vector<uint32_t>& nodeIds) {
    CServerConnection* connection = Connection();
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    if (!connection || !root || nodeIds.empty()) return;
    if (!g_productCommandRunner) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_COMMAND_DIALOG_NOT_AVAILABLE),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
        return;
    }
    CConfigTree parameters;
    ConfigurationRecord commandList;
    if (!connection->GetNodesCommand(nodeIds, command.softwareId, command.commandId, parameters, commandList)) return;
    std::unique_ptr<CTaskRecord> task;
    const int result = g_productCommandRunner(*root, nodeIds, command, commandList, parameters, task);
    if (result != 1 && result != kScheduledCommand) return;
    // The root may have logged off while the dialog ran.
    connection = Connection();
    if (!connection) return;
    if (result == kScheduledCommand) {
        if (!task) return;
        SetTaskCommand(*task, command.name, parameters);
        KVLOG(KvLogInfo, L"The command " << command.name << L" of product " << command.softwareId
                                         << L" becomes the task " << task->name << L" of " << nodeIds.size()
                                         << L" node(s)");
        connection->AddTask(nodeIds, command.softwareId, *task);
        return;
    }
    KVLOG(KvLogInfo, L"The command " << command.name << L" of product " << command.softwareId << L" goes to "
                                     << nodeIds.size() << L" node(s)");
    connection->SendCommandAsyncNodes(nodeIds, command.softwareId, parameters);
}

void CNodeContextMenuManager::SetTaskCommand(CTaskRecord& task, const std::wstring& commandName,
                                             const CConfigTree& parameters) {
    task.commandName = commandName;
    task.commandParameters.clear();
    CPluginConfigData sections;
    parameters.SaveToSectionMap(sections);
    auto section = sections.find(commandName);
    if (section == sections.end()) section = sections.begin();
    if (section != sections.end())
        for (const auto& [name, value] : section->second) task.commandParameters.emplace_back(name, value);
}

void CNodeContextMenuManager::SetProductSheetRunner(ProductSheetRunner runner) { g_productSheetRunner = runner; }

void CNodeContextMenuManager::SetCredentialsRunner(CredentialsRunner runner) { g_credentialsRunner = runner; }

std::wstring CNodeContextMenuManager::ProductName(uint32_t productId) const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    std::wstring name;
    int32_t kind = 0;
    if (repository && repository->FindSoftware(productId, name, kind) && !name.empty()) return name;
    return FormatText(MSG_VERB_PRODUCT, {std::to_wstring(productId)});
}

HRESULT CNodeContextMenuManager::AddProductDataItems(CMenuPlaceholder& placeholder,
                                                     const std::vector<uint32_t>& nodeIds) {
    CServerConnection* connection = Connection();
    if (!connection || nodeIds.empty()) return S_OK;
    // The software of the nodes; a failed query leaves the entries out
    // (logged, no box while the menu is built).
    m_softwareInfo.reset();
    CNodesSoftwareInfoRecord read;
    if (!connection->GetNodesSoftwareInfo(nodeIds, false, read, true)) return S_OK;
    m_softwareInfo = read;
    const CNodesSoftwareInfoRecord& info = *m_softwareInfo;
    std::vector<uint32_t> products = info.unionIds;
    for (uint32_t id : info.osMatching)
        if (!Contains(products, id)) products.push_back(id);
    const size_t limit = static_cast<size_t>(kFirstSetupVerb - kFirstNodeVerb);
    HRESULT result = S_OK;
    for (size_t i = 0; i < products.size() && i < limit && SUCCEEDED(result); ++i) {
        const uint32_t id = products[i];
        const bool installed = Contains(info.unionIds, id);
        const bool setup = Contains(info.osMatching, id) && !Contains(info.intersection, id);
        const std::wstring name = ProductName(id);
        m_menuProducts.push_back({id, name});
        m_setupOffered.push_back(setup);
        m_modifyOffered.push_back(installed);
        const long position = static_cast<long>(i);
        if (installed)
            result = placeholder.AddItem(kFirstNodeVerb + position, FormatText(MSG_VERB_CONFIGURE, {name}),
                                         FormatText(MSG_VERB_CONFIGURE_HELP), 0);
        if (setup && SUCCEEDED(result))
            result = placeholder.AddItem(kFirstSetupVerb + 2 * position, FormatText(MSG_VERB_SETUP, {name}),
                                         FormatText(MSG_VERB_SETUP_HELP), 0);
        if (installed && SUCCEEDED(result))
            result = placeholder.AddItem(kFirstSetupVerb + 2 * position + 1, FormatText(MSG_VERB_MODIFY, {name}),
                                         FormatText(MSG_VERB_MODIFY_HELP), 0);
    }
    return result;
}

bool CNodeContextMenuManager::ConfirmSeveral(uint32_t message, size_t count) {
    if (count <= 1) return true;
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(message, {std::to_wstring(count)}),
                          FormatText(MSG_VERB_CAPTION_QUESTION), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CNodeContextMenuManager::RunConfiguration(uint32_t productId, const std::wstring& productName,
                                               const std::vector<uint32_t>& nodeIds) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    if (!Connection() || !root || nodeIds.empty()) return;
    if (!ConfirmSeveral(MSG_VERB_CONFIG_SEVERAL, nodeIds.size())) return;
    CheckNode(nodeIds, 0, -1);
    if (!m_softwareInfo) return;
    // A node of kind 4 whose nodes do not all hold the product may look,
    // but not send.
    const bool sendable = m_iconKind != 4 || Contains(m_softwareInfo->intersection, productId);
    CServerConnection* connection = Connection();
    if (!connection) return;
    ConfigurationRecord description;
    CConfigTree parentTree, completeTree, ownTree;
    if (!connection->GetNodeConfigData(nodeIds.front(), productId, description, parentTree, completeTree, ownTree))
        return;
    // A description with sections of profiles shows the node's profile only.
    if (std::any_of(description.sections.begin(), description.sections.end(),
                    [](const ConfigurationSectionRecord& section) { return section.name.rfind(L'[', 0) == 0; })) {
        std::vector<std::pair<std::wstring, std::wstring>> profiles;
        if (!connection->GetProfileInfo(productId, profiles)) return;
        AdaptToProfile(description, profiles, ownTree);
    }
    const int result = RunProductSheet(*root, DataKind::Configuration, productId, productName, sendable ? 0 : 3,
                                       description, parentTree, completeTree, ownTree);
    if (result != 1 && result != 341) return;
    // The root may have logged off while the sheet ran.
    connection = Connection();
    if (!connection) return;
    KVLOG(KvLogInfo, L"The configuration of product " << productId << L" goes to " << nodeIds.size() << L" node(s)"
                                                      << (result == 1 ? L" and their agents" : L""));
    if (!connection->SetNodesConfigData(nodeIds, productId, ownTree)) return;
    if (result == 1) connection->UpdateComputerConfig(nodeIds, productId);
}

int CNodeContextMenuManager::RunProductSheet(CStaticNode& root, DataKind kind, uint32_t productId,
                                             const std::wstring& productName, int mode,
                                             const ConfigurationRecord& description, const CConfigTree& parentTree,
                                             const CConfigTree& completeTree, CConfigTree& ownTree) {
    ProductSheetRequest request;
    request.kind = kind;
    request.productId = productId;
    request.productName = productName;
    request.mode = mode;
    const int result = g_productSheetRunner
                           ? g_productSheetRunner(root, request, description, parentTree, completeTree, ownTree)
                           : kNoSheet;
    if (result == kNoSheet) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_VERB_NO_CONFIG_DIALOG, {productName}),
                       FormatText(MSG_VERB_CAPTION_SERVER), MB_OK | MB_ICONEXCLAMATION);
    }
    return result;
}

void CNodeContextMenuManager::RunSetupOrModify(uint32_t productId, const std::wstring& productName, bool setup,
                                               const std::vector<uint32_t>& nodeIds) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    if (!Connection() || !root || nodeIds.empty()) return;
    if (!ConfirmSeveral(MSG_VERB_SETUP_SEVERAL, nodeIds.size())) return;
    CheckNode(nodeIds, 0, -1);
    if (!m_softwareInfo) return;
    // A set-up needs systems the product matches, a modification the
    // product on every node; otherwise the sheet only shows.
    const bool sendable =
        setup ? Contains(m_softwareInfo->osMatching, productId) : Contains(m_softwareInfo->intersection, productId);
    CServerConnection* connection = Connection();
    if (!connection) return;
    ConfigurationRecord description;
    CConfigTree parentTree, completeTree, ownTree;
    const bool read =
        setup
            ? connection->GetNodeSetupData(nodeIds.front(), productId, description, parentTree, completeTree, ownTree)
            : connection->GetNodeModifyData(nodeIds.front(), productId, description, parentTree, completeTree, ownTree);
    if (!read) return;
    const int result = RunProductSheet(*root, setup ? DataKind::Setup : DataKind::Modify, productId, productName,
                                       sendable ? 1 : 2, description, parentTree, completeTree, ownTree);
    if (result != 1 && result != 341) return;
    if (!setup) {
        connection = Connection();
        if (!connection) return;
        KVLOG(KvLogInfo, L"The modification of product " << productId << L" goes to " << nodeIds.size() << L" node(s)");
        connection->ModifyComputers(nodeIds, productId, ownTree);
        return;
    }
    // The account that reaches the computers is asked before anything is
    // stored, so that a cancelled question leaves the server as it was.
    std::wstring login, password;
    if (result == 1 && (!g_credentialsRunner || !g_credentialsRunner(*root, login, password))) {
        KVLOG(KvLogInfo, L"The set-up of product " << productId << L" was not started: no client administrator");
        return;
    }
    connection = Connection();
    if (!connection) return;
    if (!connection->SetNodesSetupData(nodeIds, productId, ownTree) || result != 1) return;
    KVLOG(KvLogInfo, L"The set-up of product " << productId << L" goes to " << nodeIds.size() << L" node(s)");
    connection->InstallComputers(login, password, nodeIds, productId);
    std::fill(password.begin(), password.end(), L'\0');
}

HRESULT CNodeContextMenuManager::ProcessNodeVerb(long commandId, const std::vector<uint32_t>& nodeIds, bool& handled) {
    handled = false;
    if (commandId == kCopyFilesCommand && m_copyFilesAdded) {
        handled = true;
        RunCopyFiles(nodeIds);
        return S_OK;
    }
    if (commandId >= kFirstProductCommand && commandId < kEndOfNodeVerbs) {
        const auto position = static_cast<size_t>(commandId - kFirstProductCommand);
        if (position < m_productCommands.size()) {
            handled = true;
            // A copy: a change arriving while the dialog runs may rebuild the menu.
            const CNodeCommandRecord command = m_productCommands[position];
            RunProductCommand(command, nodeIds);
            return S_OK;
        }
    }
    // A copy of the entry: a change arriving while the sheet runs may
    // rebuild the menu.
    if (commandId >= kFirstNodeVerb && commandId < kFirstSetupVerb) {
        const auto position = static_cast<size_t>(commandId - kFirstNodeVerb);
        if (position < m_menuProducts.size() && m_modifyOffered[position]) {
            handled = true;
            const MenuProduct product = m_menuProducts[position];
            RunConfiguration(product.productId, product.name, nodeIds);
            return S_OK;
        }
    }
    if (commandId >= kFirstSetupVerb && commandId < kFirstProductCommand) {
        const auto position = static_cast<size_t>((commandId - kFirstSetupVerb) / 2);
        const bool setup = (commandId - kFirstSetupVerb) % 2 == 0;
        if (position < m_menuProducts.size() && (setup ? m_setupOffered[position] : m_modifyOffered[position])) {
            handled = true;
            const MenuProduct product = m_menuProducts[position];
            RunSetupOrModify(product.productId, product.name, setup, nodeIds);
            return S_OK;
        }
    }
    // An id of the ranges that no entry of this menu has is not ours, and
    // the caller's search goes on.
    if (IsNodeVerb(commandId)) KVLOG(KvLogDebug, L"No node verb has the command id " << commandId);
    return S_OK;
}

// ---- Copy files ------------------------------------------------------------------

void CNodeContextMenuManager::SetCopyFilesRunner(CopyFilesRunner runner) { g_copyFilesRunner = runner; }

HRESULT CNodeContextMenuManager::AddCopyFilesItem(CMenuPlaceholder& placeholder, const std::vector<uint32_t>& nodeIds) {
    if (!OffersCopyFiles() || !Connection() || nodeIds.empty()) return S_OK;
    const HRESULT result = placeholder.AddItem(kCopyFilesCommand, FormatText(MSG_COPY_FILES_VERB),
                                               FormatText(MSG_COPY_FILES_VERB_HELP), 0);
    m_copyFilesAdded = SUCCEEDED(result);
    return result;
}

void CNodeContextMenuManager::RunCopyFiles(const std::vector<uint32_t>& nodeIds) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    if (!Connection() || !root || nodeIds.empty()) return;
    if (!g_copyFilesRunner) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_COPY_FILES_DIALOG_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    CopyFilesChoice choice;
    if (!g_copyFilesRunner(*root, choice)) return;
    // The root may have logged off while the dialog ran.
    CServerConnection* connection = Connection();
    if (!connection) return;
    // The agent's copy splits the line at its last separator: the folder
    // below the product's, then the program (none when empty).
    const std::wstring commandLine = choice.targetDirectory + L"\\" + choice.fileToRun;
    KVLOG(KvLogInfo, L"Copying " << choice.files.size() << L" file(s) to " << nodeIds.size() << L" node(s), folder \""
                                 << choice.targetDirectory << L"\", running \"" << choice.fileToRun << L"\"");
    connection->CopyFilesToComputers(kCopyFilesProduct, choice.files, nodeIds, commandLine, choice.parameters);
}

// ---- Profiles of a configuration description --------------------------------------

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The profile name of a section: the text between its leading "[" and the
// first "]", in lower case; empty for a section of no profile.
std::wstring SectionProfile(const std::wstring& name) {
    if (name.empty() || name[0] != L'[') return std::wstring();
    const size_t close = name.find(L']');
    return close == std::wstring::npos ? std::wstring() : Lower(name.substr(1, close - 1));
}

}  // namespace

void CNodeContextMenuManager::AdaptToProfile(ConfigurationRecord& description,
                                             const std::vector<std::pair<std::wstring, std::wstring>>& profiles,
                                             const CConfigTree& ownTree) {
    // The profiles that have sections here, in the server's order.
    std::vector<std::wstring> present;
    for (const auto& profile : profiles) {
        const std::wstring name = Lower(profile.first);
        if (name.empty() || std::find(present.begin(), present.end(), name) != present.end()) continue;
        const bool hasSections = std::any_of(description.sections.begin(), description.sections.end(),
                                             [&name](const ConfigurationSectionRecord& section) {
                                                 return SectionProfile(section.name) == name;
                                             });
        if (hasSections) present.push_back(name);
    }
    if (present.empty()) return;
    // The node's profile: the first whose sections hold the node's own keys.
    CPluginConfigData own;
    ownTree.SaveToSectionMap(own);
    std::wstring chosen = present.front();
    for (const std::wstring& name : present) {
        const bool used = std::any_of(own.begin(), own.end(), [&name](const auto& section) {
            return !section.second.empty() && SectionProfile(section.first) == name;
        });
        if (used) {
            chosen = name;
            break;
        }
    }
    std::vector<ConfigurationSectionRecord> kept;
    for (ConfigurationSectionRecord& section : description.sections) {
        const std::wstring profile = SectionProfile(section.name);
        const bool ofOther = !profile.empty() && profile != chosen &&
                             std::find(present.begin(), present.end(), profile) != present.end();
        if (!ofOther) kept.push_back(std::move(section));
    }
    KVLOG(KvLogDebug, L"The configuration shows profile " << chosen << L": " << kept.size() << L" of "
                                                          << description.sections.size() << L" section(s)");
    description.sections = std::move(kept);
}
