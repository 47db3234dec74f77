#pragma once
// The column texts of a software package: its name, its setup file (or the
// no-setup text) and its version.

#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CSoftwareRepositoryResultViewer : public CKvResultViewerBase {
public:
    CSoftwareRepositoryResultViewer(const std::wstring& name, const console::CSoftwarePackageInfo& record);

    static const ResultColumnTable& Columns();
    // The column table with the catalogue's titles.
    static ResultColumnTable LocalizedColumns();

    std::wstring GetText(int column) override;
    void SetRecord(const console::CSoftwarePackageInfo& record);

private:
    console::CSoftwarePackageInfo m_record;
};
