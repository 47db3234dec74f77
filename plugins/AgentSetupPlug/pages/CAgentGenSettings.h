#pragma once
// The general page of the agent's configuration (dialog 102), over the
// section "agent.general": the registration delay, the event commit
// interval, which events are dropped, push or pull mode with its interval,
// and two switches.

#include "CfgPageKit/CCfgPageBaseDlg.h"

class CSpinEdit;
class QCheckBox;
class QRadioButton;

class CAgentGenSettings : public CCfgPageBaseDlg {
public:
    explicit CAgentGenSettings(QWidget* parent = nullptr);

    bool ReadData(CPluginConfigData& configuration) override;
    bool WriteData(CPluginConfigData& configuration) override;
    void EnDisableChilds(bool enable) override;
    std::wstring LoadResString(int id) override;

private:
    // The dependants follow their switches (1060 and 1077).
    void UpdateDependants();

    CSpinEdit* m_registrationDelay;
    CSpinEdit* m_commitInterval;
    CSpinEdit* m_pullInterval;
    QCheckBox* m_dropEvents;
    QRadioButton* m_dropInfo;
    QRadioButton* m_dropWarning;
    QRadioButton* m_push;
    QRadioButton* m_pull;
    QCheckBox* m_errorOnCritical;
    QCheckBox* m_packagesFromPov;
    bool m_enabled = true;
};
