#include "CTaskResultViewer.h"

#include "CBaseNodeItem.h"
#include "CClientManager.h"
#include "CComputerInfoResultViewer.h"
#include "CIDNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "SnapInUtilities.h"
#include "TaskMessageIds.h"

#include "corlibw/TimeUtils.h"

#include <cstdio>
#include <iterator>

namespace {

// Two digits at least, as the period's parameters show them.
std::wstring TwoDigits(int64_t value) {
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%.2lld", static_cast<long long>(value));
    return text;
}

std::wstring TimeText(int64_t stored) { return SnapIn::FormatDateTime(denormalizeTime(stored)); }

}  // namespace

const ResultColumnTable& CTaskResultViewer::CommandColumns() {
    static const ResultColumnTable table = {
        {0, L"Knoten", 98, L""},      {1, L"Name", 130, L""},     {2, L"Periode", 97, L""},
        {3, L"Start", 124, L""},      {4, L"Actor", 111, L""},    {5, L"Kommando", 171, L""},
        {6, L"Wochentage", 171, L""}, {7, L"Erstellt", 163, L""}, {-1, L"", 0, L""},
    };
    return table;
}

const ResultColumnTable& CTaskResultViewer::ServerColumns() {
    static const ResultColumnTable table = {
        {0, L"Name", 130, L""},       {1, L"Periode", 97, L""},   {2, L"Start", 124, L""}, {3, L"Status", 158, L""},
        {4, L"Wochentage", 171, L""}, {5, L"Erstellt", 163, L""}, {-1, L"", 0, L""},
    };
    return table;
}

ResultColumnTable CTaskResultViewer::LocalizedColumns(int32_t kind) {
    if (kind == kCommandTasks)
        return ::LocalizedColumns(CommandColumns(),
                                  {MSG_TASK_COLUMN_NODE, MSG_TASK_COLUMN_NAME, MSG_TASK_COLUMN_PERIOD,
                                   MSG_TASK_COLUMN_START, MSG_TASK_COLUMN_ACTOR, MSG_TASK_COLUMN_COMMAND,
                                   MSG_TASK_COLUMN_WEEK_DAYS, MSG_TASK_COLUMN_CREATED});
    return ::LocalizedColumns(ServerColumns(),
                              {MSG_TASK_COLUMN_NAME, MSG_TASK_COLUMN_PERIOD, MSG_TASK_COLUMN_START,
                               MSG_TASK_COLUMN_STATE, MSG_TASK_COLUMN_WEEK_DAYS, MSG_TASK_COLUMN_CREATED});
}

std::wstring CTaskResultViewer::WeekDaysText(int32_t periodicity, uint32_t weekDays) {
    const bool usesDays = periodicity == 1 || periodicity == 2 || periodicity == 5;
    if (weekDays == 0 || !usesDays) return FormatText(MSG_TASK_WEEK_DAYS_NONE);
    struct Day {
        uint32_t bit;
        uint32_t message;
    };
    static const Day kDays[] = {{2, MSG_TASK_MONDAY},    {4, MSG_TASK_TUESDAY}, {8, MSG_TASK_WEDNESDAY},
                                {16, MSG_TASK_THURSDAY}, {32, MSG_TASK_FRIDAY}, {64, MSG_TASK_SATURDAY},
                                {1, MSG_TASK_SUNDAY}};
    std::wstring text;
    for (const Day& day : kDays) {
        if (!(weekDays & day.bit)) continue;
        text += FormatText(day.message);
        text += L',';
    }
    if (!text.empty()) text.pop_back();
    return text;
}

std::wstring CTaskResultViewer::PeriodText(const CTaskRecord& task) {
    switch (task.periodicity) {
    case 0: return FormatText(MSG_TASK_PERIOD_ONCE);
    case 1: return FormatText(MSG_TASK_PERIOD_HOURLY);
    case 2: return FormatText(MSG_TASK_PERIOD_DAILY);
    case 3: return FormatText(MSG_TASK_PERIOD_WEEKLY);
    case 4: return FormatText(MSG_TASK_PERIOD_MONTHLY);
    case 5: {
        // Both fields are unsigned on the wire.
        const auto hours = static_cast<uint32_t>(task.userDefinedInterval);
        const auto seconds = static_cast<uint32_t>(task.userDefinedIntervalSeconds);
        return FormatText(MSG_TASK_PERIOD_USER_DEFINED,
                          {TwoDigits(hours / 24), TwoDigits(hours % 24), TwoDigits(seconds / 60)});
    }
    default: return L"";
    }
}

std::wstring CTaskResultViewer::StateText(int32_t state) {
    switch (state) {
    case 0: return FormatText(MSG_TASK_STATE_SUCCESS);
    case 1: return FormatText(MSG_TASK_STATE_FAILURE);
    case 2: return FormatText(MSG_TASK_STATE_RUNNING);
    case 3: return FormatText(MSG_TASK_STATE_NOT_RUN);
    default: return L"";
    }
}

CTaskResultViewer::CTaskResultViewer(const CTaskRecord& record, int32_t kind, const CClientManager* clients)
    : CKvResultViewerBase(record.name, kind == kCommandTasks ? &CommandColumns() : &ServerColumns()),
      m_record(record),
      m_kind(kind),
      m_clients(clients) {}

int CTaskResultViewer::InternalColumn(int column) const {
    if (m_kind == kCommandTasks) return column;
    static const int kServerMap[] = {1, 2, 3, 9, 6, 7};
    return column >= 0 && column < static_cast<int>(std::size(kServerMap)) ? kServerMap[column] : -1;
}

std::wstring CTaskResultViewer::GetText(int column) {
    switch (InternalColumn(column)) {
    case 0: return m_record.nodeName;
    case 1: return m_record.name;
    case 2: return PeriodText(m_record);
    case 3: return TimeText(m_record.start);
    case 4: {
        CIDNode* node = m_clients ? m_clients->Find(m_record.entityId) : nullptr;
        const auto* item = dynamic_cast<const CBaseNodeItem*>(node);
        return item ? item->GetDisplayName() : std::wstring();
    }
    case 5: return m_record.commandName;
    case 6: return WeekDaysText(m_record.periodicity, m_record.weekDays);
    case 7: return m_record.creationTime == 0 ? FormatText(MSG_TASK_CREATED_UNKNOWN) : TimeText(m_record.creationTime);
    case 9: return StateText(m_record.state);
    default: return FormatText(MSG_COLUMN_OUT_OF_RANGE);
    }
}
