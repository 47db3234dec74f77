#include "CAgentGenSettings.h"

#include "AgentSetupStrings.h"
#include "ConfigValue.h"

#include "CfgPageKit/CSpinEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cwctype>

namespace {

const wchar_t* const kSection = L"agent.general";

bool IsTrue(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return lower == L"true";
}

const wchar_t* Flag(bool set) { return set ? L"true" : L"false"; }

template <class T>
T* Named(T* control, int id) {
    control->setObjectName(QString::number(id));
    control->setToolTip(QString::fromStdWString(AgentSetupString(id)));
    return control;
}

CSpinEdit* MakeSpin(QWidget* parent, int id, int low) {
    auto* spin = Named(new CSpinEdit(parent), id);
    spin->SetRange(low, 65535, false);
    return spin;
}

int ToNumber(const std::wstring& text, int fallback) {
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

CAgentGenSettings::CAgentGenSettings(QWidget* parent) : CCfgPageBaseDlg(102, parent) {
    SetDataSectionName(kSection);
    auto* layout = new QVBoxLayout(this);
    auto* times = new QFormLayout();
    m_registrationDelay = MakeSpin(this, 1063, 0);
    m_commitInterval = MakeSpin(this, 1064, 1);
    times->addRow(QStringLiteral("Anmeldeverzögerung (Sekunden)"), m_registrationDelay);
    times->addRow(QStringLiteral("Sendeintervall der Ereignisse (Sekunden)"), m_commitInterval);
    layout->addLayout(times);

    auto* events = new QGroupBox(this);
    auto* eventsLayout = new QVBoxLayout(events);
    m_dropEvents = Named(new QCheckBox(QStringLiteral("Ignoriere Ereignisse"), this), 1060);
    m_dropInfo = Named(new QRadioButton(QStringLiteral("Info"), this), 1074);
    m_dropWarning = Named(new QRadioButton(QStringLiteral("Info && Warnung"), this), 1075);
    auto* dropGroup = new QButtonGroup(this);
    dropGroup->addButton(m_dropInfo);
    dropGroup->addButton(m_dropWarning);
    eventsLayout->addWidget(m_dropEvents);
    eventsLayout->addWidget(m_dropInfo);
    eventsLayout->addWidget(m_dropWarning);
    layout->addWidget(events);

    auto* mode = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(mode);
    m_push = Named(new QRadioButton(QStringLiteral("Push"), this), 1076);
    m_pull = Named(new QRadioButton(QStringLiteral("Pull"), this), 1077);
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(m_push);
    modeGroup->addButton(m_pull);
    m_pullInterval = MakeSpin(this, 1065, 1);
    auto* interval = new QFormLayout();
    interval->addRow(QStringLiteral("Abfrageintervall (Minuten)"), m_pullInterval);
    modeLayout->addWidget(m_push);
    modeLayout->addWidget(m_pull);
    modeLayout->addLayout(interval);
    layout->addWidget(mode);

    m_errorOnCritical =
        Named(new QCheckBox(QStringLiteral("Fehlerzustand bei kritischem Ereignis setzen"), this), 1061);
    m_packagesFromPov = Named(new QCheckBox(QStringLiteral("Pakete vom Verteilungspunkt laden"), this), 1062);
    layout->addWidget(m_errorOnCritical);
    layout->addWidget(m_packagesFromPov);
    layout->addStretch(1);

    m_dropInfo->setChecked(true);
    m_push->setChecked(true);
    connect(m_dropEvents, &QCheckBox::toggled, this, [this] { UpdateDependants(); });
    connect(m_pull, &QRadioButton::toggled, this, [this] { UpdateDependants(); });
    UpdateDependants();
}

std::wstring CAgentGenSettings::LoadResString(int id) { return AgentSetupString(id); }

bool CAgentGenSettings::ReadData(CPluginConfigData& configuration) {
    m_registrationDelay->setValue(ToNumber(ConfigValue(configuration, kSection, L"registration_delay"), 30));
    m_commitInterval->setValue(ToNumber(ConfigValue(configuration, kSection, L"events_commit_interval"), 60));
    m_pullInterval->setValue(ToNumber(ConfigValue(configuration, kSection, L"pull_interval"), 60));
    const std::wstring drop = ConfigValue(configuration, kSection, L"drop_events");
    m_dropEvents->setChecked(drop == L"1" || drop == L"2");
    if (drop == L"2")
        m_dropWarning->setChecked(true);
    else
        m_dropInfo->setChecked(true);
    if (ConfigValue(configuration, kSection, L"use_pull_mode") == L"false")
        m_push->setChecked(true);
    else
        m_pull->setChecked(true);
    m_errorOnCritical->setChecked(IsTrue(ConfigValue(configuration, kSection, L"set_error_on_critical_event")));
    m_packagesFromPov->setChecked(IsTrue(ConfigValue(configuration, kSection, L"packages_from_pov")));
    UpdateDependants();
    return true;
}

bool CAgentGenSettings::WriteData(CPluginConfigData& configuration) {
    Value(configuration, L"registration_delay") = std::to_wstring(m_registrationDelay->value());
    Value(configuration, L"events_commit_interval") = std::to_wstring(m_commitInterval->value());
    Value(configuration, L"pull_interval") = std::to_wstring(m_pullInterval->value());
    Value(configuration, L"drop_events") = !m_dropEvents->isChecked() ? L"-1" : m_dropInfo->isChecked() ? L"1" : L"2";
    Value(configuration, L"use_pull_mode") = Flag(m_pull->isChecked());
    Value(configuration, L"set_error_on_critical_event") = Flag(m_errorOnCritical->isChecked());
    Value(configuration, L"packages_from_pov") = Flag(m_packagesFromPov->isChecked());
    return true;
}

void CAgentGenSettings::EnDisableChilds(bool enable) {
    m_enabled = enable;
    for (QWidget* control : std::initializer_list<QWidget*>{m_registrationDelay, m_commitInterval, m_dropEvents, m_push,
                                                            m_pull, m_errorOnCritical, m_packagesFromPov})
        control->setEnabled(enable);
    UpdateDependants();
}

void CAgentGenSettings::UpdateDependants() {
    m_dropInfo->setEnabled(m_enabled && m_dropEvents->isChecked());
    m_dropWarning->setEnabled(m_enabled && m_dropEvents->isChecked());
    m_pullInterval->setEnabled(m_enabled && m_pull->isChecked());
}
