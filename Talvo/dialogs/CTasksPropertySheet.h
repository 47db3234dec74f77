#pragma once
// The task schedule sheet: a two-page wizard over one task record, its name
// and period first, then its start, week days and catch-up flag. It makes no
// server call; the caller sends the stored record. Buttons: Back (12323),
// Next (12324), Finish (12325) and Cancel (2); a run that ends with Finish
// answers 12325.

#include "CMMCDialogs.h"
#include "CTasksPages.h"
#include "ConsoleRecords.h"
#include "TaskSchedule.h"

#include <string>
#include <vector>

class CTasksPropertySheet : public CMMCWizardSheet {
public:
    CTasksPropertySheet(const std::wstring& title, QWidget* parent = nullptr);

    // Runs the sheet over the task with the options (parent: the console's
    // dialog window when null); on Finish stores the sheet's values into the
    // task. The answer of the modal run (12325 for Finish).
    static int Run(CTaskRecord& task, const TaskSheetOptions& options, QWidget* parent = nullptr);
    // Hands the sheet to the task items and the schedule of a new import
    // task to the group nodes.
    static void Install();

    void Load(const CTaskRecord& record, bool changeMode, bool catchUpOffered);
    // Writes name, period, interval, start, week days and catch-up flag into
    // the record; its other fields stay.
    void Store(CTaskRecord& record) const;
    void SetExistingNames(std::vector<std::wstring> names);
    void SetFixedName(const std::wstring& name) { m_fixedName = name; }

    bool ChangeMode() const { return m_changeMode; }
    bool CatchUpOffered() const { return m_catchUpOffered; }
    const std::wstring& FixedName() const { return m_fixedName; }
    const std::wstring& LoadedName() const { return m_loadedName; }

    CTasksPeriodPage& PeriodPage() { return m_period; }
    CTasksStartPage& StartPage() { return m_start; }

private:
    CTasksOverviewPage m_overview;
    CTasksPeriodPage m_period;
    CTasksStartPage m_start;
    bool m_changeMode = false;
    bool m_catchUpOffered = true;
    std::wstring m_fixedName;
    std::wstring m_loadedName;
};
