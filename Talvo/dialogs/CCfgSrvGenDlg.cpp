#include "CCfgSrvGenDlg.h"

#include "CfgPageKit/CSpinEdit.h"

#include <QCheckBox>

namespace {

const wchar_t* const kSection = L"server.general";

}  // namespace

CCfgSrvGenDlg::CCfgSrvGenDlg(QWidget* parent)
    : CServerSettingsPage(kTemplateId, parent),
      m_pullSync(
          AddCheckBox(1246, QStringLiteral("Computers fetch their jobs from the server (pull synchronisation)"))),
      m_minimizeRefresh(AddCheckBox(1247, QStringLiteral("Reduce the refreshing of the consoles"))),
      m_removeErrorStates(AddCheckBox(1272, QStringLiteral("Remove error states automatically"))),
      m_maxAgeHours(Named(new CSpinEdit(this), 1273)) {
    m_maxAgeHours->SetRange(1, 2000, false);
    AddRow(QStringLiteral("Remove error states older than (hours):"), m_maxAgeHours);
    SetDependants(m_removeErrorStates, {m_maxAgeHours});
}

bool CCfgSrvGenDlg::ReadData(CPluginConfigData& configuration) {
    m_pullSync->setChecked(IsFlagSet(ValueOf(configuration, kSection, L"enable_pull_sync")));
    m_minimizeRefresh->setChecked(IsFlagSet(ValueOf(configuration, kSection, L"minimize_refresh")));
    m_removeErrorStates->setChecked(IsFlagSet(ValueOf(configuration, kSection, L"autoremove_errorstates_enable")));
    std::wstring hours = ValueOf(configuration, kSection, L"autoremove_errorstates_maxage");
    SecondsToHours(hours);
    m_maxAgeHours->setValue(NumberOf(hours, m_maxAgeHours->minimum()));
    ApplyDependants();
    return true;
}

bool CCfgSrvGenDlg::ValidateData() {
    if (m_removeErrorStates->isChecked() && !m_maxAgeHours->hasAcceptableInput()) {
        m_maxAgeHours->setFocus();
        return false;
    }
    return true;
}

bool CCfgSrvGenDlg::WriteData(CPluginConfigData& configuration) {
    if (!ValidateData()) return false;
    ValueOf(configuration, kSection, L"enable_pull_sync") = FlagText(m_pullSync->isChecked());
    ValueOf(configuration, kSection, L"minimize_refresh") = FlagText(m_minimizeRefresh->isChecked());
    ValueOf(configuration, kSection, L"autoremove_errorstates_enable") = FlagText(m_removeErrorStates->isChecked());
    // Written also while the removal is off.
    std::wstring seconds = std::to_wstring(m_maxAgeHours->value());
    HoursToSeconds(seconds);
    ValueOf(configuration, kSection, L"autoremove_errorstates_maxage") = seconds;
    return true;
}
