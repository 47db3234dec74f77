#include "CProductStatusNode.h"

#include "CComputerInfoResultViewer.h"
#include "ConsoleMessages.h"

#include <iterator>

namespace {

const ResultColumnTable& StatusColumns() {
    static const ResultColumnTable table = {{0, L"Module Name", 145, L""},
                                            {1, L"Module status", 167, L""},
                                            {2, L"execution status", 158, L""},
                                            {3, L"details", 156, L""},
                                            {-1, L"", 0, L""}};
    return table;
}

constexpr uint32_t kErrorStatusTexts[] = {7511, 7512, 7513, 7514};
constexpr uint32_t kExecutionStatusTexts[] = {7519, 7520, 7521, 7522, 7523};

}  // namespace

std::wstring ModuleErrorStatusText(uint32_t status) {
    return status < std::size(kErrorStatusTexts) ? FormatText(kErrorStatusTexts[status]) : std::wstring();
}

std::wstring ModuleExecutionStatusText(uint32_t status) {
    return status < std::size(kExecutionStatusTexts) ? FormatText(kExecutionStatusTexts[status]) : std::wstring();
}

ResultColumnTable CProductStatusResultViewer::Columns(bool live) {
    return live ? LocalizedColumns(StatusColumns(), {7515, 7516, 7517, 7518})
                : LocalizedColumns(StatusColumns(), {7515, 7769, 7770, 7771});
}

CProductStatusResultViewer::CProductStatusResultViewer(CModuleStatusRecord record)
    : CKvResultViewerBase(record.moduleName, &StatusColumns()), m_record(std::move(record)) {}

std::wstring CProductStatusResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.moduleName;
    case 1: return ModuleErrorStatusText(m_record.errorStatus);
    case 2: return ModuleExecutionStatusText(m_record.executionStatus);
    case 3: return m_record.details;
    default: return std::wstring();
    }
}

CProductStatusNode::CProductStatusNode(CManagementCenter* snapIn, CModuleStatusRecord record)
    : CHelperNode(snapIn), m_viewer(std::move(record)) {
    m_displayName = m_viewer.Record().moduleName;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = kImage;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

std::wstring CProductStatusNode::GetResultPaneColInfo(int column) { return m_viewer.GetColumnText(column); }
