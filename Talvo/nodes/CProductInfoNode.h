#pragma once
// One module version of a product on a computer as a result item (image 30),
// with the viewer that gives its three columns: name, version, details.

#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CProductInfoResultViewer : public CKvResultViewerBase {
public:
    // The module-version columns with the catalogue's titles.
    static ResultColumnTable Columns();

    explicit CProductInfoResultViewer(CModuleVersionRecord record);
    std::wstring GetText(int column) override;
    const CModuleVersionRecord& Record() const { return m_record; }

private:
    CModuleVersionRecord m_record;
};

class CProductInfoNode : public CHelperNode {
public:
    static constexpr int32_t kImage = 30;

    CProductInfoNode(CManagementCenter* snapIn, CModuleVersionRecord record);

    std::wstring GetResultPaneColInfo(int column) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    const CModuleVersionRecord& Record() const { return m_viewer.Record(); }

private:
    CProductInfoResultViewer m_viewer;
};
