#pragma once
// The virtual-groups wizard: the welcome page (129) names the group and
// chooses the kind of its filter (combo 475: 0 error state, 1 module
// status, 2 product, 3 name pattern, 4 agent registration); Next brings the
// page of that kind: module status (132), product (482), name pattern (513)
// or agent registration (514). Buttons Back 12323, Next 12324, Finish 12325
// and Cancel 2; a run that ends with Finish answers 12325. The wizard reads
// and writes one filter record and talks to nobody.

#include "CMMCDialogs.h"
#include "ConsoleRecords.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CVirtualGroupsPageWelcome : public CSafePropertyPage {
public:
    explicit CVirtualGroupsPageWelcome(QWidget* parent = nullptr);
    std::wstring Name() const;
    // -1 while no kind is chosen.
    int FilterKind() const;
    void SetName(const std::wstring& name);
    void SetFilterKind(int kind);
    void SetReadOnly(bool readOnly);
    QLineEdit* m_name;
    QComboBox* m_kind;
};

class CVirtualGroupsPageModuleStatusFilter : public CSafePropertyPage {
public:
    explicit CVirtualGroupsPageModuleStatusFilter(QWidget* parent = nullptr);
    void SetReadOnly(bool readOnly);
    QCheckBox* m_outOfDate;
    QCheckBox* m_generalError;
};

class CVirtualGroupsPageProduct : public CSafePropertyPage {
public:
    CVirtualGroupsPageProduct(const std::vector<console::CSoftwarePackageInfo>& packages, QWidget* parent = nullptr);
    // The product of the selected item, else the one set.
    uint32_t ProductId() const;
    void SetProduct(uint32_t productId);
    void SetReadOnly(bool readOnly);
    QComboBox* m_products;
    QRadioButton* m_installed;
    QRadioButton* m_notInstalled;
    uint32_t m_productId = 0xFFFFFFFF;
};

class CVirtualGroupsPageWildcardFilter : public CSafePropertyPage {
public:
    explicit CVirtualGroupsPageWildcardFilter(QWidget* parent = nullptr);
    void SetReadOnly(bool readOnly);
    QLineEdit* m_pattern;
};

class CVirtualGroupsPageAgentRegistration : public CSafePropertyPage {
public:
    explicit CVirtualGroupsPageAgentRegistration(QWidget* parent = nullptr);
    void SetReadOnly(bool readOnly);
    QSpinBox* m_days;
};

class CVirtualGroupsSheet : public CMMCWizardSheet {
public:
    // The packages fill the product page's list, in their order.
    CVirtualGroupsSheet(const std::vector<console::CSoftwarePackageInfo>& packages, const std::wstring& caption,
                        QWidget* parent = nullptr);

    // The record of what the pages hold.
    void GetFilter(VirtualGroupFilterInfo& filter) const;
    // Loads the pages from the record; with replace the page of the
    // record's kind is shown alone (an existing group's filter).
    void SetFilter(const VirtualGroupFilterInfo& filter, bool replace);

    // The pages in the wizard's order now (the welcome page first unless a
    // filter replaced it).
    std::vector<CSafePropertyPage*> Pages() const;
    CSafePropertyPage* ActivePage() const { return Page(ActiveIndex()); }

    CVirtualGroupsPageWelcome welcome;
    CVirtualGroupsPageModuleStatusFilter moduleStatus;
    CVirtualGroupsPageProduct product;
    CVirtualGroupsPageWildcardFilter wildcard;
    CVirtualGroupsPageAgentRegistration agentRegistration;

protected:
    // Next on the welcome page brings the page of the chosen kind.
    int OnWizardNext() override;
    bool OnWizardFinish() override;

private:
    CSafePropertyPage* PageOfKind(int kind);
    // The buttons as the active page wants them.
    void UpdateButtons();
};
