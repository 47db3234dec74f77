#pragma once
// The agent's configuration dialog as the console hosts it: the page
// library's settings dialog, shown inside the console's sheet (its own
// buttons hidden), with the plug-in callback interface.

#include "GuiPlugin/GuiPluginInterface.h"

#include "CfgPageKit/CSettingsMainDlg.h"

class CAgentSettingsDlg : public CSettingsMainDlg, public CGuiPluginCallbacks {
public:
    CAgentSettingsDlg();

    void setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own) override;
    // Validates and stores every page; false (the page told why) keeps
    // the console's sheet open.
    bool getConfiguration(CPluginConfigData& result) override;
};
