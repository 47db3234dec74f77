#include "CProductInfoNode.h"

#include "CComputerInfoResultViewer.h"

namespace {

const ResultColumnTable& VersionColumns() {
    static const ResultColumnTable table = {
        {0, L"Modul Name", 175, L""}, {1, L"Modul Version", 124, L""}, {2, L"Details", 201, L""}, {-1, L"", 0, L""}};
    return table;
}

}  // namespace

ResultColumnTable CProductInfoResultViewer::Columns() { return LocalizedColumns(VersionColumns(), {7149, 7150, 7151}); }

CProductInfoResultViewer::CProductInfoResultViewer(CModuleVersionRecord record)
    : CKvResultViewerBase(record.componentName, &VersionColumns()), m_record(std::move(record)) {}

std::wstring CProductInfoResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.componentName;
    case 1: return m_record.version;
    case 2: return m_record.details;
    default: return std::wstring();
    }
}

CProductInfoNode::CProductInfoNode(CManagementCenter* snapIn, CModuleVersionRecord record)
    : CHelperNode(snapIn), m_viewer(std::move(record)) {
    m_displayName = m_viewer.Record().componentName;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = kImage;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

std::wstring CProductInfoNode::GetResultPaneColInfo(int column) { return m_viewer.GetColumnText(column); }
