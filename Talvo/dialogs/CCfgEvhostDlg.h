#pragma once
// The event manager page: the recipient of its alert mails, four alert
// rules (one per event level, each with a number of events) and the
// dropping of events older than a number of days. The page writes the four
// rules as the first four rule sections and the six others as spares.

#include "CServerSettingsPage.h"

#include <array>

class CEmailValidateEdit;
class CSpinEdit;
class QCheckBox;

class CCfgEvhostDlg : public CServerSettingsPage {
public:
    static constexpr int kTemplateId = 504;
    static constexpr int kRuleSections = 10;
    static constexpr int kRuleBoxes = 4;

    explicit CCfgEvhostDlg(QWidget* parent = nullptr);

    bool WriteData(CPluginConfigData& configuration) override;
    bool ReadData(CPluginConfigData& configuration) override;
    bool ValidateData() override;

    // What the rule sections of a configuration show in the four boxes;
    // counted is how many boxes' worth of rules they hold.
    struct RuleBox {
        bool set = false;
        std::wstring count = L"1";
    };
    struct RuleView {
        std::array<RuleBox, kRuleBoxes> boxes;
        int counted = 0;
    };
    static RuleView ReadRules(CPluginConfigData& configuration);

private:
    struct RuleControls {
        QCheckBox* box;
        CSpinEdit* count;
    };
    CEmailValidateEdit* m_recipient;
    std::array<RuleControls, kRuleBoxes> m_rules{};
    QCheckBox* m_dropOldEvents;
    CSpinEdit* m_maxAgeDays;
};
