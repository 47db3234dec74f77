#include "CReportDataNodeResultViewer.h"

CReportDataNodeResultViewer::CReportDataNodeResultViewer(std::vector<std::wstring> cells) : m_cells(std::move(cells)) {
    if (!m_cells.empty()) SetItemText(m_cells[0]);
}

std::wstring CReportDataNodeResultViewer::GetText(int column) {
    if (column < 0 || static_cast<size_t>(column) >= m_cells.size()) return std::wstring();
    return m_cells[static_cast<size_t>(column)];
}
