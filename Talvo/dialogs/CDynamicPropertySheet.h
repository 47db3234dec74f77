#pragma once
// The sheet that edits a product's configuration, set-up or modify data
// from its description: one page per section label, in the order of each
// label's first section with a visible parameter (a label with hidden
// parameters only gets no page). The record's inherited tree is the values
// tree of every page, its own tree the set keys.

#include "CConfigPropertySheetBase.h"
#include "ConsoleConfigRecords.h"

#include <map>
#include <string>
#include <vector>

class CDynamicPropertyPage;

class CDynamicPropertySheet : public CConfigPropertySheetBase {
public:
    CDynamicPropertySheet(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                          const QString& caption, int mode, QWidget* parent = nullptr, int firstPage = 0);
    ~CDynamicPropertySheet() override;

    // The active page's controls back to the values tree, its marks cleared.
    void LoadDefaults() override;
    // The record, its own tree rid of sections without keys.
    ConsoleNodeConfigRecord* GetConfigRecord() override;
    // One label measure for every page, so that their columns line up.
    void PrepareLayout() override;

    // The pages in tab order.
    const std::vector<CDynamicPropertyPage*>& Pages() const { return m_order; }
    CDynamicPropertyPage* PageOf(const std::wstring& label) const;

private:
    ConsoleConfigDescription m_description;
    ConsoleNodeConfigRecord* m_data;
    // Owned through the tab control.
    std::map<std::wstring, CDynamicPropertyPage*> m_pages;
    std::vector<CDynamicPropertyPage*> m_order;
};
