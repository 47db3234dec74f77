#pragma once
// One module status of a product on a computer as a result item, with the
// viewer that gives its four columns: name, error status, execution status,
// details.

#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

// The text of a module's error status (0 to 3), empty for any other value.
std::wstring ModuleErrorStatusText(uint32_t status);
// The text of a module's execution status (0 to 4), empty for any other.
std::wstring ModuleExecutionStatusText(uint32_t status);

class CProductStatusResultViewer : public CKvResultViewerBase {
public:
    // The module-status columns: titles of the live form (the computer is
    // online with its agent) or of the stored form.
    static ResultColumnTable Columns(bool live);

    explicit CProductStatusResultViewer(CModuleStatusRecord record);
    std::wstring GetText(int column) override;
    const CModuleStatusRecord& Record() const { return m_record; }

private:
    CModuleStatusRecord m_record;
};

class CProductStatusNode : public CHelperNode {
public:
    // The image of a module whose product has no images of its own.
    static constexpr int32_t kImage = 31;

    CProductStatusNode(CManagementCenter* snapIn, CModuleStatusRecord record);

    std::wstring GetResultPaneColInfo(int column) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    const CModuleStatusRecord& Record() const { return m_viewer.Record(); }

private:
    CProductStatusResultViewer m_viewer;
};
