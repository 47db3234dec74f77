#pragma once
// The two pages of the report-template wizard (CReportTemplateSheet).
//
// Selection page (372): list 332 of the report types, description 336, the
// time frame choices 334, 338, 340, 342, 344 and the custom choice 346 with
// count 354 (its text field 356) and unit 358 (days, weeks, months).
// Configuration page (373): name 280, scheduled 349, schedule choices 360
// (daily), 361 (weekly), 363 (every 30 days), start date 365 and start time
// of day 366.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CReportTemplateSheet;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimeEdit;

class CReportTemplateSelPage : public CSafePropertyPage {
public:
    // The seconds of the fixed choices 0 to 4.
    static constexpr uint32_t kChoiceSeconds[5] = {86400, 604800, 2592000, 7862400, 31536000};
    static constexpr int kCustomChoice = 5;
    // The largest count of each unit whose seconds still fit the 32-bit
    // time frame (0xFFFFFFFF itself means "no time frame").
    static uint32_t MaxCount(uint32_t daysPerUnit);

    CReportTemplateSelPage(CReportTemplateSheet& sheet, const std::vector<ReportTemplateInfoRecord>& types);

    // Values a template loads (before the page opens).
    void Load(int32_t infoId, int32_t softwarePackageId, uint32_t timeframe);
    // The time frame of the chosen type and choice; 0xFFFFFFFF when the type
    // has none.
    uint32_t Timeframe() const;
    const ReportTemplateInfoRecord& ChosenType() const { return m_chosen; }
    int Choice() const { return m_choice; }
    uint32_t Count() const { return m_count; }
    int UnitIndex() const { return m_unitIndex; }
    uint32_t DaysPerUnit() const { return m_daysPerUnit; }

    // Fills the controls (once, when the wizard opens).
    void Initialise();
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void OnTypeChanged();
    void OnChoiceChanged();
    void OnUnitChanged();
    void UpdateCustomControls();
    void UpdateButtons();
    void ReadControls();
    void EnableTimeframe(bool enable);
    int ControlChoice() const;

    CReportTemplateSheet& m_sheet;
    const std::vector<ReportTemplateInfoRecord>& m_types;
    QListWidget* m_list;
    QLabel* m_description;
    QButtonGroup* m_choices;
    QSpinBox* m_countSpin;
    QComboBox* m_unit;

    ReportTemplateInfoRecord m_chosen;
    int m_choice = 1;
    uint32_t m_count = 1;
    int m_unitIndex = 0;
    uint32_t m_daysPerUnit = 1;
    bool m_changeMode = false;
    int32_t m_infoId = -1;
    bool m_initialised = false;
};

class CReportTemplateConfigPage : public CSafePropertyPage {
public:
    CReportTemplateConfigPage(CReportTemplateSheet& sheet, std::vector<std::wstring> existingNames);

    // Values a template loads (before the page opens); a start time of -1
    // with schedule type 0 is not scheduled.
    void Load(const std::wstring& name, int32_t scheduleType, int64_t startTime);
    std::wstring Name() const;
    bool Scheduled() const;
    // 0 daily, 1 weekly, 2 every 30 days.
    int ScheduleChoice() const;
    // The stored form of the local start date and time of day.
    int64_t StartTime() const;

    void Initialise();
    void OnSetActive() override;
    // Finish: refused (message 7493) while the name equals an existing one
    // without regard to case.
    bool OnWizardFinish() override;

private:
    void UpdateScheduleControls();
    void UpdateButtons();

    CReportTemplateSheet& m_sheet;
    std::vector<std::wstring> m_existingNames;
    QLineEdit* m_name;
    QCheckBox* m_scheduled;
    QButtonGroup* m_schedule;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    bool m_changeMode = false;
    bool m_loadedScheduled = false;
    int m_loadedChoice = 1;
    int64_t m_loadedStart = -1;
    bool m_initialised = false;
};
