#include "CKvResultViewerBase.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

bool CKvResultViewerBase::GetNumber(int, int64_t&) { return false; }

void CKvResultViewerBase::SetColumns(const ResultColumnTable* table) {
    m_columns = table;
    m_columnCount = table ? ResultColumnCount(*table) : 0;
    m_cache.assign(static_cast<size_t>(m_columnCount), std::wstring());
    m_cacheReady = true;
}

const wchar_t* CKvResultViewerBase::GetColumnText(int column) {
    if (column >= 0 && column < m_columnCount) {
        std::wstring& slot = m_cache[static_cast<size_t>(column)];
        slot = GetText(column);
        return slot.c_str();
    }
    // One buffer for every viewer (user-interface thread only).
    static std::wstring outOfRange;
    outOfRange = FormatText(MSG_COLUMN_OUT_OF_RANGE);
    return outOfRange.c_str();
}
