#include "CSoftwareRepositoryResultViewer.h"

#include "CComputerInfoResultViewer.h"
#include "ConsoleMessages.h"
#include "SoftwareMessageIds.h"

CSoftwareRepositoryResultViewer::CSoftwareRepositoryResultViewer(const std::wstring& name,
                                                                 const console::CSoftwarePackageInfo& record)
    : CKvResultViewerBase(name, &Columns()), m_record(record) {}

const ResultColumnTable& CSoftwareRepositoryResultViewer::Columns() {
    static const ResultColumnTable table = {
        {0, L"Name", 200, L""}, {1, L"Setup", 200, L""}, {2, L"Version", 100, L""}, {-1, L"", 0, L""}};
    return table;
}

ResultColumnTable CSoftwareRepositoryResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(),
                              {MSG_SOFTWARE_COLUMN_NAME, MSG_SOFTWARE_COLUMN_SETUP, MSG_SOFTWARE_COLUMN_VERSION});
}

std::wstring CSoftwareRepositoryResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.name;
    case 1: return m_record.installer.empty() ? FormatText(MSG_SOFTWARE_NO_SETUP) : m_record.installer;
    case 2: return m_record.version;
    default: return std::wstring();
    }
}

void CSoftwareRepositoryResultViewer::SetRecord(const console::CSoftwarePackageInfo& record) {
    m_record = record;
    SetItemText(record.name);
    SetColumns(&Columns());
}
