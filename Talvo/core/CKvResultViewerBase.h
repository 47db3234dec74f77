#pragma once
// The text of one result item per column, cached in the form the host
// wants: each column's last answer stays in its slot (and the slot's text
// is handed out) until that column is asked again. A column beyond the
// table is answered with the catalogue's text 7265, never with an error.

#include "CBaseNodeItem.h"

#include <cstdint>
#include <string>
#include <vector>

class CKvResultViewerBase {
public:
    CKvResultViewerBase() = default;
    explicit CKvResultViewerBase(const ResultColumnTable* table) { SetColumns(table); }
    CKvResultViewerBase(std::wstring itemText, const ResultColumnTable* table) : m_itemText(std::move(itemText)) {
        SetColumns(table);
    }
    virtual ~CKvResultViewerBase() = default;

    virtual std::wstring GetText(int column) = 0;
    // The column's numeric value (for sorting) when it has one.
    virtual bool GetNumber(int column, int64_t& value);

    // The table is program data and not owned; the cache starts empty.
    void SetColumns(const ResultColumnTable* table);
    const wchar_t* GetColumnText(int column);
    void SetItemText(const std::wstring& text) { m_itemText = text; }
    const std::wstring& GetItemText() const { return m_itemText; }
    const ResultColumnTable* GetColumns() const { return m_columns; }
    int32_t GetColumnCount() const { return m_columnCount; }
    bool IsCacheReady() const { return m_cacheReady; }

protected:
    const ResultColumnTable* m_columns = nullptr;
    std::wstring m_itemText;
    std::vector<std::wstring> m_cache;
    bool m_cacheReady = false;
    int32_t m_columnCount = 0;
};
