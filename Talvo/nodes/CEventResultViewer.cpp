#include "CEventResultViewer.h"

#include "ConsoleMessages.h"
#include "SnapInUtilities.h"

namespace {

ResultColumnTable& Columns() {
    static ResultColumnTable table = {
        {0, L"Name", 98, L""},   {1, L"Level", 95, L""},      {2, L"Product", 101, L""},
        {3, L"Actor", 111, L""}, {4, L"Nachricht", 286, L""}, {5, L"Zeit", 122, L""},
    };
    return table;
}

constexpr uint32_t kFirstTitle = 7034;

}  // namespace

const ResultColumnTable& EventColumns() {
    ResultColumnTable& table = Columns();
    for (ResultColumn& column : table) column.title = FormatText(kFirstTitle + static_cast<uint32_t>(column.index));
    return table;
}

std::wstring EventLevelText(uint32_t level) {
    switch (level) {
    case 0: return FormatText(7000);
    case 1: return FormatText(7002);
    case 2: return FormatText(7003);
    case 4: return FormatText(7650);
    case 5: return FormatText(7001);
    default: return FormatText(7016);
    }
}

std::wstring EventMessageText(const std::wstring& message) {
    const size_t quote = message.find(L'"');
    if (quote == std::wstring::npos) return message;
    if (quote == 0) return TranslateText(message);
    return message.substr(0, quote) + TranslateText(message.substr(quote));
}

int32_t EventLevelImage(uint32_t level) {
    switch (level) {
    case 1: return 26;
    case 2: return 27;
    default: return 25;
    }
}

CEventResultViewer::CEventResultViewer(const CEventRecord& record)
    : CKvResultViewerBase(record.entity.displayName, &Columns()), m_record(record) {}

std::wstring CEventResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.entity.displayName;
    case 1: return EventLevelText(m_record.level);
    case 2: return m_record.productName;
    case 3: return m_record.actorName;
    case 4: return EventMessageText(m_record.message);
    case 5: return SnapIn::FormatDateTime(static_cast<int64_t>(m_record.issueTime));
    default: return std::wstring();
    }
}

bool CEventResultViewer::GetNumber(int column, int64_t& value) {
    if (column == 1) {
        value = m_record.level;
        return true;
    }
    if (column == 5) {
        value = m_record.eventId;
        return true;
    }
    return false;
}
