#pragma once
// One row of a report as a result item: its cells and its position in the
// report's rows.

#include "CHelperNode.h"
#include "CReportDataNodeResultViewer.h"

#include <cstdint>
#include <string>
#include <vector>

class CReportDataNode : public CHelperNode {
public:
    CReportDataNode(CManagementCenter* snapIn, const std::vector<std::wstring>& cells, int32_t rowIndex,
                    const ResultColumnTable* columns);

    int32_t GetRowIndex() const { return m_rowIndex; }
    const std::vector<std::wstring>& Cells() const { return m_cells; }
    std::wstring GetResultPaneColInfo(int column) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

private:
    CReportDataNodeResultViewer m_viewer;
    int32_t m_rowIndex;
    std::vector<std::wstring> m_cells;
};
