#include "CCfgEvhostDlg.h"

#include "ServerSettingsMessageIds.h"

#include "CfgPageKit/CEmailValidateEdit.h"
#include "CfgPageKit/CSpinEdit.h"

#include <QCheckBox>
#include <QFormLayout>

namespace {

const wchar_t* const kSection = L"evhost.general";

// The boxes in the order of the page: control ids, the level each watches
// and its label.
struct RuleBoxSpec {
    int boxId;
    int countId;
    const wchar_t* level;
    const char* label;
};
constexpr RuleBoxSpec kRuleBoxSpecs[CCfgEvhostDlg::kRuleBoxes] = {
    {1210, 1253, L"1", "Alert after this many warnings:"},
    {1200, 1255, L"0", "Alert after this many critical events:"},
    {1201, 1275, L"5", "Alert after this many errors:"},
    {1202, 1276, L"4", "Alert after this many security events:"},
};

std::wstring RuleSection(int number) { return L"evhost.rule" + std::to_wstring(number); }

}  // namespace

CCfgEvhostDlg::CCfgEvhostDlg(QWidget* parent)
    : CServerSettingsPage(kTemplateId, parent),
      m_recipient(Named(new CEmailValidateEdit(this), 1206)),
      m_dropOldEvents(nullptr),
      m_maxAgeDays(nullptr) {
    AddRow(QStringLiteral("Send alert mails to:"), m_recipient);
    for (int i = 0; i < kRuleBoxes; ++i) {
        const RuleBoxSpec& spec = kRuleBoxSpecs[i];
        m_rules[i].box = Named(new QCheckBox(QString::fromLatin1(spec.label), this), spec.boxId);
        m_rules[i].count = Named(new CSpinEdit(this), spec.countId);
        m_rules[i].count->SetRange(1, 65535, false);
        Form()->addRow(m_rules[i].box, m_rules[i].count);
        SetDependants(m_rules[i].box, {m_rules[i].count});
    }
    m_dropOldEvents = Named(new QCheckBox(QStringLiteral("Drop events older than (days):"), this), 1271);
    m_maxAgeDays = Named(new CSpinEdit(this), 1270);
    m_maxAgeDays->SetRange(1, 2000, false);
    Form()->addRow(m_dropOldEvents, m_maxAgeDays);
    SetDependants(m_dropOldEvents, {m_maxAgeDays});
}

CCfgEvhostDlg::RuleView CCfgEvhostDlg::ReadRules(CPluginConfigData& configuration) {
    RuleView view;
    for (int number = 1; number <= kRuleSections; ++number) {
        const auto found = configuration.find(RuleSection(number));
        if (found == configuration.end() || found->second.empty()) continue;
        std::map<std::wstring, std::wstring>& rule = found->second;
        if (!IsFlagSet(rule[L"enable"])) continue;
        const std::wstring& level = rule[L"level"];
        int box = -1;
        for (int i = 0; i < kRuleBoxes; ++i)
            if (level == kRuleBoxSpecs[i].level) box = i;
        if (box >= 0) {
            view.boxes[box].set = true;
            view.boxes[box].count = rule[L"nrevents"];
            ++view.counted;
            continue;
        }
        // A rule for another level shows as the warning and critical boxes
        // and takes the room of all four.
        view.boxes[0].set = true;
        view.boxes[1].set = true;
        view.counted += kRuleBoxes;
        if (rule[L"notification"] == L"1")
            for (RuleBox& each : view.boxes) each.count = rule[L"nrevents"];
    }
    return view;
}

bool CCfgEvhostDlg::ReadData(CPluginConfigData& configuration) {
    m_recipient->setText(QString::fromStdWString(ValueOf(configuration, kSection, L"smtp_to")));
    std::wstring days = ValueOf(configuration, kSection, L"max_event_age");
    SecondsToDays(days);
    m_maxAgeDays->setValue(NumberOf(days, m_maxAgeDays->minimum()));
    m_dropOldEvents->setChecked(IsFlagSet(ValueOf(configuration, kSection, L"drop_old_events")));
    const RuleView view = ReadRules(configuration);
    for (int i = 0; i < kRuleBoxes; ++i) {
        m_rules[i].box->setChecked(view.boxes[i].set);
        m_rules[i].count->setValue(NumberOf(view.boxes[i].count, m_rules[i].count->minimum()));
    }
    ApplyDependants();
    if (view.counted > kRuleBoxes) ShowWarning(LoadResString(MSG_SETTINGS_TOO_MANY_RULES));
    return true;
}

bool CCfgEvhostDlg::ValidateData() {
    if (!m_recipient->text().isEmpty() && !m_recipient->IsValid()) {
        m_recipient->setFocus();
        return false;
    }
    const std::pair<QCheckBox*, CSpinEdit*> counts[] = {{m_rules[0].box, m_rules[0].count},
                                                        {m_rules[1].box, m_rules[1].count},
                                                        {m_dropOldEvents, m_maxAgeDays},
                                                        {m_rules[3].box, m_rules[3].count},
                                                        {m_rules[2].box, m_rules[2].count}};
    for (const auto& [box, count] : counts) {
        if (box->isChecked() && !count->hasAcceptableInput()) {
            count->setFocus();
            return false;
        }
    }
    return true;
}

bool CCfgEvhostDlg::WriteData(CPluginConfigData& configuration) {
    if (!ValidateData()) return false;
    std::wstring seconds = std::to_wstring(m_maxAgeDays->value());
    DaysToSeconds(seconds);
    ValueOf(configuration, kSection, L"max_event_age") = seconds;
    ValueOf(configuration, kSection, L"drop_old_events") = FlagText(m_dropOldEvents->isChecked());
    ValueOf(configuration, kSection, L"smtp_to") = m_recipient->text().toStdWString();
    for (int i = 0; i < kRuleBoxes; ++i) {
        std::map<std::wstring, std::wstring>& rule = configuration[RuleSection(i + 1)];
        rule[L"enable"] = FlagText(m_rules[i].box->isChecked());
        rule[L"nrevents"] = std::to_wstring(m_rules[i].count->value());
        rule[L"level"] = kRuleBoxSpecs[i].level;
        rule[L"notification"] = L"1";
    }
    // Rules the page cannot show become spares.
    for (int number = kRuleBoxes + 1; number <= kRuleSections; ++number) {
        std::map<std::wstring, std::wstring>& rule = configuration[RuleSection(number)];
        rule[L"enable"] = L"false";
        rule[L"nrevents"] = L"1";
        rule[L"notification"] = L"-1";
        rule[L"level"] = L"-1";
    }
    return true;
}
