#pragma once
// The result-list texts of one task. Kind 1 (a node's command tasks) shows
// eight columns: node, name, period, start, actor, command, week days,
// created. Kinds 0 (the server's tasks) and 3 (the server's import tasks)
// show six: name, period, start, state, week days, created.

#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <string>

class CClientManager;

class CTaskResultViewer : public CKvResultViewerBase {
public:
    static constexpr int32_t kServerTasks = 0;
    static constexpr int32_t kCommandTasks = 1;
    static constexpr int32_t kImportTasks = 3;

    static const ResultColumnTable& CommandColumns();
    static const ResultColumnTable& ServerColumns();
    // The table of the kind with the catalogue's titles.
    static ResultColumnTable LocalizedColumns(int32_t kind);

    // The week days for the periods that use them (hourly, daily and
    // user-defined): the set days from Monday to Sunday, separated by
    // commas; else message 7441.
    static std::wstring WeekDaysText(int32_t periodicity, uint32_t weekDays);
    static std::wstring PeriodText(const CTaskRecord& task);
    static std::wstring StateText(int32_t state);

    // The registry names the node of the task's entity id (it may be null).
    CTaskResultViewer(const CTaskRecord& record, int32_t kind, const CClientManager* clients);

    std::wstring GetText(int column) override;
    const CTaskRecord& Record() const { return m_record; }
    void SetRecord(const CTaskRecord& record) { m_record = record; }
    int32_t Kind() const { return m_kind; }

private:
    // The column of the list as the column of the eight-column table, with
    // 9 for the state.
    int InternalColumn(int column) const;

    CTaskRecord m_record;
    int32_t m_kind;
    const CClientManager* m_clients;
};
