#pragma once
// The general server page: pull synchronisation, the reduced refresh and the
// automatic removal of error states older than a number of hours.

#include "CServerSettingsPage.h"

class CSpinEdit;
class QCheckBox;

class CCfgSrvGenDlg : public CServerSettingsPage {
public:
    static constexpr int kTemplateId = 499;

    explicit CCfgSrvGenDlg(QWidget* parent = nullptr);

    bool WriteData(CPluginConfigData& configuration) override;
    bool ReadData(CPluginConfigData& configuration) override;
    bool ValidateData() override;

private:
    QCheckBox* m_pullSync;
    QCheckBox* m_minimizeRefresh;
    QCheckBox* m_removeErrorStates;
    CSpinEdit* m_maxAgeHours;
};
