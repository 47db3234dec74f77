#pragma once
// The pages of the task schedule sheet (CTasksPropertySheet).
//
// Period page (337): name 276; the period choices in the box 309 (its six
// radio buttons in order: once, hourly, daily, weekly, monthly,
// user-defined); the user-defined interval 422 in minutes.
// Start page (339): start date 312 and time of day 315; the week days 385
// (Monday) to 391 (Sunday) in the box 408; catch up 465.
// Overview page (335): no controls of its own; the sheet does not show it.

#include "CMMCDialogs.h"

#include <cstdint>
#include <string>
#include <vector>

class CIntervalTimeCtrl;
class CTasksPropertySheet;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;

class CTasksOverviewPage : public CSafePropertyPage {
public:
    CTasksOverviewPage() : CSafePropertyPage(335, 0) {}
};

class CTasksPeriodPage : public CSafePropertyPage {
public:
    static constexpr int kUserDefined = 5;
    static constexpr uint32_t kShortestInterval = 15;

    explicit CTasksPeriodPage(CTasksPropertySheet& sheet);

    void SetName(const std::wstring& name);
    std::wstring Name() const;
    void SetChoice(int choice);
    int Choice() const;
    void SetInterval(uint32_t minutes);
    uint32_t Interval() const;
    void SetExistingNames(std::vector<std::wstring> names) { m_existingNames = std::move(names); }
    const std::vector<std::wstring>& ExistingNames() const { return m_existingNames; }

    void OnSetActive() override;
    // Refused (the page stays) for a name that is taken and for a
    // user-defined interval below 15 minutes.
    bool OnKillActive() override;

private:
    void Initialise();
    void UpdateControls();

    CTasksPropertySheet& m_sheet;
    QLineEdit* m_name;
    QGroupBox* m_periods;
    QButtonGroup* m_choices;
    CIntervalTimeCtrl* m_interval;
    std::vector<std::wstring> m_existingNames;
    bool m_initialised = false;
};

class CTasksStartPage : public CSafePropertyPage {
public:
    // The boxes' bits from Monday to Sunday.
    static constexpr uint32_t kDayBits[7] = {2, 4, 8, 16, 32, 64, 1};

    explicit CTasksStartPage(CTasksPropertySheet& sheet);

    // The stored start time shows as local date and time of day.
    void SetStart(int64_t stored);
    // The stored form of the local date and time of day.
    int64_t Start() const;
    void SetWeekDays(uint32_t weekDays);
    uint32_t CheckedWeekDays() const;
    void SetCatchUp(bool catchUp);
    bool CatchUp() const;
    bool WeekDaysShown() const;

    void OnSetActive() override;

private:
    void Initialise();
    void UpdateButtons();

    CTasksPropertySheet& m_sheet;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QGroupBox* m_days;
    std::vector<QCheckBox*> m_dayBoxes;
    QCheckBox* m_catchUp;
    bool m_initialised = false;
};
