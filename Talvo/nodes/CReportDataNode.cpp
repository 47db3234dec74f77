#include "CReportDataNode.h"

CReportDataNode::CReportDataNode(CManagementCenter* snapIn, const std::vector<std::wstring>& cells, int32_t rowIndex,
                                 const ResultColumnTable* columns)
    : CHelperNode(snapIn), m_viewer(cells), m_rowIndex(rowIndex), m_cells(cells) {
    m_viewer.SetReportColumns(columns);
    m_displayName = cells.empty() ? std::wstring() : cells[0];
    m_scopeData.nImage = m_scopeData.nOpenImage = 35;
    m_scopeData.cChildren = 0;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = 35;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

std::wstring CReportDataNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}
