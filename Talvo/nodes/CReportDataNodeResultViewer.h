#pragma once
// The cells of one report row; a column beyond the last cell is empty.

#include "CKvResultViewerBase.h"

#include <string>
#include <vector>

class CReportDataNodeResultViewer : public CKvResultViewerBase {
public:
    explicit CReportDataNodeResultViewer(std::vector<std::wstring> cells);
    std::wstring GetText(int column) override;
    // The columns of the report the row belongs to (not owned).
    void SetReportColumns(const ResultColumnTable* table) { SetColumns(table); }

private:
    std::vector<std::wstring> m_cells;
};
