#include "CEnterpriseConfigRootNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ServerSettingsMessageIds.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

CEnterpriseConfigRootNode::SettingsDialog& Dialog() {
    static CEnterpriseConfigRootNode::SettingsDialog dialog;
    return dialog;
}

// Which sections a change of asks which restart. A pattern ending in "*"
// matches the names that begin with the rest (case-sensitive); any other
// pattern matches its name without regard to case.
struct RestartSectionRule {
    const wchar_t* pattern;
    int kind;
    unsigned sendMask;
};
constexpr RestartSectionRule kRestartRules[] = {
    {L"communication", -1, 3},
    {L"soap", -1, 3},
    {L"server.*", 0, 1},
    {L"evhost.*", 1, 2},
};

bool Matches(std::wstring_view pattern, const std::wstring& section) {
    if (EqualsNoCase(pattern, section)) return true;
    if (pattern.find(L'*') == std::wstring_view::npos) return false;
    const std::wstring_view prefix = pattern.substr(0, pattern.size() - 1);
    return section.compare(0, prefix.size(), prefix) == 0;
}

std::wstring LowerValue(const CPluginConfigData& configuration, const wchar_t* section, const wchar_t* key) {
    const auto found = configuration.find(section);
    if (found == configuration.end()) return {};
    const auto value = found->second.find(key);
    return value == found->second.end() ? std::wstring() : getLower(value->second);
}

constexpr unsigned kWarning = MB_ICONEXCLAMATION;
constexpr unsigned kQuestion = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr unsigned kError = MB_ICONERROR;

// Whether two forms of a section say the same: a key that one leaves out
// and the other holds empty is no change (the pages add every key they read
// empty, and the server stores an empty key as none).
bool SameSection(const CPluginConfigSection* before, const CPluginConfigSection& after) {
    auto valueIn = [](const CPluginConfigSection* section, const std::wstring& key) {
        if (!section) return std::wstring();
        const auto found = section->find(key);
        return found == section->end() ? std::wstring() : found->second;
    };
    for (const auto& [key, value] : after)
        if (valueIn(before, key) != value) return false;
    if (before)
        for (const auto& [key, value] : *before)
            if (valueIn(&after, key) != value) return false;
    return true;
}

}  // namespace

void CEnterpriseConfigRootNode::SetSettingsDialog(SettingsDialog dialog) { Dialog() = std::move(dialog); }

CEnterpriseConfigRootNode::CEnterpriseConfigRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_SERVER_SETTINGS_NODE);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.nImage = 24;
    m_scopeData.nOpenImage = 24;
    m_scopeData.cChildren = 0;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = 28;
}

HRESULT CEnterpriseConfigRootNode::OnExpand(bool, IConsole2*, HSCOPEITEM) { return S_OK; }

HRESULT CEnterpriseConfigRootNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (selecting) RunEditingCycle();
    return S_OK;
}

void CEnterpriseConfigRootNode::RunEditingCycle() {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_NO_CONNECTION_FOR_REPOSITORY),
                       FormatText(MSG_ERROR_CAPTION), kWarning);
        return;
    }
    CConfigTree tree;
    if (!connection->GetStaticConfig(0, tree)) return;  // the connection has reported it
    CPluginConfigData old;
    tree.SaveToSectionMap(old);

    if (!Dialog()) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SERVER_SETTINGS_DIALOG_MISSING),
                       FormatText(MSG_ERROR_CAPTION), kWarning);
        return;
    }
    CPluginConfigData edited;
    if (Dialog()(m_snapIn, *connection, old, edited) != IDOK) return;

    CPluginConfigData changes;
    const RestartKind kind = CollectChangedSections(old, edited, changes);
    CConfigTree changeTree;
    changeTree.LoadFromSectionMap(changes);

    int answer = IDNO;
    if (kind != kRestartNone) {
        const uint32_t question = kind == kRestartServer         ? MSG_RESTART_SERVER_QUESTION
                                  : kind == kRestartEventManager ? MSG_RESTART_EVENT_MANAGER_QUESTION
                                                                 : MSG_RESTART_ALL_QUESTION;
        answer =
            ShowMessageBox(GetDialogParentHwnd(), FormatText(question), FormatText(MSG_QUESTION_CAPTION), kQuestion);
        if (answer == IDCANCEL) return;
    }
    if (!connection->SetStaticConfig(0, changeTree)) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SERVER_SETTINGS_NOT_STORED),
                       FormatText(MSG_SERVER_SETTINGS_NOT_STORED_CAPTION), kError);
        return;
    }
    StartGuxPackageSync(*connection, old, edited);
    if (answer == IDYES) connection->RestartServer(kind);
}

CEnterpriseConfigRootNode::RestartKind CEnterpriseConfigRootNode::CollectChangedSections(
    const CPluginConfigData& old, const CPluginConfigData& edited, CPluginConfigData& changes) {
    int result = kRestartNone;
    for (const RestartSectionRule& rule : kRestartRules) {
        for (const auto& [name, section] : edited) {
            if (!Matches(rule.pattern, name)) continue;
            const auto before = old.find(name);
            if (!SameSection(before == old.end() ? nullptr : &before->second, section)) {
                // A second kind of change asks for everything.
                if (result == kRestartNone)
                    result = rule.kind;
                else if (result != rule.kind)
                    result = kRestartAll;
            }
            if (rule.sendMask & 3u) changes[name] = section;
        }
    }
    return static_cast<RestartKind>(result);
}

void CEnterpriseConfigRootNode::StartGuxPackageSync(CServerConnection& connection, const CPluginConfigData& old,
                                                    const CPluginConfigData& edited) {
    if (LowerValue(old, L"server.general", L"gux_automatic_package_sync") != L"false") return;
    if (LowerValue(edited, L"server.general", L"gux_automatic_package_sync") != L"true") return;
    std::vector<std::wstring> mirrors;
    if (!connection.GetGuxs(mirrors)) mirrors.clear();
    for (const std::wstring& mirror : mirrors) {
        bool running = false;
        if (!connection.GetGuxIsRunning(mirror, running) || !running) continue;
        if (!connection.SynchronizeGuxPackages(mirror))
            KVLOG(KvLogInfo, L"The package synchronisation of the update mirror " << mirror << L" did not start");
    }
}
