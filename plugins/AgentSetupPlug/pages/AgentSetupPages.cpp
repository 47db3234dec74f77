// The entry points of the agent's dialog library (AgentSetupPages.h): the
// configuration dialog over the page library's settings dialog with the
// general and communication pages, and the pages of the two commands.

#include "AgentSetupPages.h"

#include "AgentSetupStrings.h"
#include "CAgCmdAppDialog.h"
#include "CAgCmdUpdDlg.h"
#include "CAgentCommSettings.h"
#include "CAgentGenSettings.h"
#include "CAgentSettingsDlg.h"

#include "CfgPageKit/CDlgPageInfoArray.h"
#include "CfgPageKit/CSettingsMainDlg.h"

#include <memory>
#include <mutex>

#define AGENT_PAGES_API extern "C" __attribute__((visibility("default")))

namespace {

// The page library is started once, on the first dialog.
void StartPageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { InitCfgPageKit(); });
}

}  // namespace

AGENT_PAGES_API bool AgentSetupPagesConfigDialog(QWidget** dialog, CGuiPluginCallbacks** callbacks,
                                                 const CPluginConfigData* base, const CPluginConfigData* own,
                                                 GuiPluginDialogInfo* info) {
    StartPageLibrary();
    auto settings = std::make_unique<CAgentSettingsDlg>();
    auto list = std::make_unique<CDlgPageInfoArray>();
    auto* general = new CAgentGenSettings();
    general->SetDataSectionName(L"agent.general");
    general->SetPageIcon(140);
    CreateCfgPageInfo(*list, general, AgentSetupString(IDS_PAGE_GENERAL));
    auto* communication = new CAgentCommSettings(settings.get());
    communication->SetDataSectionName(L"");
    CreateCfgPageInfo(*list, communication, AgentSetupString(IDS_PAGE_COMMUNICATION));
    settings->SetDlgPageInfoArray(std::move(list));
    settings->setConfiguration(*base, *own);
    settings->setGeometry(0, 0, 660, 440);
    settings->InitDialog();
    settings->CorrectPosSize();
    info->width = 660;
    info->height = 440;
    info->Resizable = false;
    info->ShowDefaultsCheck = true;
    *callbacks = settings.get();
    *dialog = settings.release();
    return true;
}

AGENT_PAGES_API bool AgentSetupPagesCommandsDialog(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                                                   const std::wstring* commandName,
                                                   const GuiPluginCommandParameters* parameters,
                                                   GuiPluginDialogInfo* info) {
    StartPageLibrary();
    CCmdPageBaseDlg* page = nullptr;
    if (*commandName == L"execute") {
        auto* execute = new CAgCmdAppDialog();
        auto app = parameters->find(L"app");
        if (app != parameters->end()) execute->SetApplication(app->second);
        page = execute;
    } else if (*commandName == L"update") {
        page = new CAgCmdUpdDlg();
    }
    // An unknown command leaves no dialog; the console refuses the answer.
    *dialog = page;
    *callbacks = page;
    if (!page) return true;
    page->resize(450, 370);
    page->hide();
    info->width = 450;
    info->height = 370;
    info->Resizable = false;
    return true;
}

AGENT_PAGES_API void AgentSetupPagesDestroy(QWidget* dialog) { delete dialog; }
