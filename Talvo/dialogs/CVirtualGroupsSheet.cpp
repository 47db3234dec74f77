/*
 * Collects the filter of a virtual group in a wizard of one or two steps. The welcome page takes
 * the name and the filter kind, and OnWizardNext adds the page that belongs to that kind. The
 * pages are members of the sheet, so their controls keep their values while a page is not shown,
 * and SetFilter and GetFilter can use them at any time. UpdateButtons derives the wizard buttons
 * from the current state of the controls and has to run after each change that affects them.
 */
#include "CVirtualGroupsSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These values are used both as the filterKind of the record and as the index in the welcome
// page's combo box. kKindNone lies just past the last entry, so it can never be a selected index.
constexpr int kKindErrorState = 0;
constexpr int kKindModuleStatus = 1;
constexpr int kKindProduct = 2;
constexpr int kKindWildcard = 3;
constexpr int kKindAgentRegistration = 4;
constexpr int kKindNone = 5;
constexpr uint32_t kSecondsPerDay = 86400;

}  // namespace

CVirtualGroupsPageWelcome::CVirtualGroupsPageWelcome(QWidget* parent) : CSafePropertyPage(129, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("A virtual group holds the computers that match its filter. Name the group and "
                                  "choose what its members have in common.",
                                  this));
    auto* form = new QFormLayout();
    m_name = new QLineEdit(this);
    m_name->setObjectName("1001");
    form->addRow(QStringLiteral("Name:"), m_name);
    m_kind = new QComboBox(this);
    m_kind->setObjectName("475");
    // The order must follow the kKind constants, because the index is used as the kind: entry 2,
    // "Computers by product", is kKindProduct. An entry put in between would shift the meaning of
    // those after it.
    m_kind->addItems({QStringLiteral("Computers with error states"), QStringLiteral("Computers by module status"),
                      QStringLiteral("Computers by product"), QStringLiteral("Computers by name pattern"),
                      QStringLiteral("Computers by agent registration")});
    // Nothing is chosen at first. FilterKind then answers -1, for which UpdateButtons offers
    // neither Next nor Finish.
    m_kind->setCurrentIndex(-1);
    form->addRow(QStringLiteral("Filter:"), m_kind);
    layout->addLayout(form);
    layout->addStretch();
}

std::wstring CVirtualGroupsPageWelcome::Name() const { return m_name->text().toStdWString(); }
int CVirtualGroupsPageWelcome::FilterKind() const { return m_kind->currentIndex(); }
void CVirtualGroupsPageWelcome::SetName(const std::wstring& name) { m_name->setText(QString::fromStdWString(name)); }
void CVirtualGroupsPageWelcome::SetFilterKind(int kind) { m_kind->setCurrentIndex(kind); }
void CVirtualGroupsPageWelcome::SetReadOnly(bool readOnly) {
    m_name->setEnabled(!readOnly);
    m_kind->setEnabled(!readOnly);
}

CVirtualGroupsPageModuleStatusFilter::CVirtualGroupsPageModuleStatusFilter(QWidget* parent)
    : CSafePropertyPage(132, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("Computers join the group when a product module on them is:", this));
    m_outOfDate = new QCheckBox(QStringLiteral("Out of date"), this);
    m_outOfDate->setObjectName("1003");
    // Both boxes start checked, so the page can be finished as it opens; clearing both disables
    // Finish.
    m_outOfDate->setChecked(true);
    m_generalError = new QCheckBox(QStringLiteral("In error"), this);
    m_generalError->setObjectName("1004");
    m_generalError->setChecked(true);
    layout->addWidget(m_outOfDate);
    layout->addWidget(m_generalError);
    layout->addStretch();
}

void CVirtualGroupsPageModuleStatusFilter::SetReadOnly(bool readOnly) {
    m_outOfDate->setEnabled(!readOnly);
    m_generalError->setEnabled(!readOnly);
}

CVirtualGroupsPageProduct::CVirtualGroupsPageProduct(const std::vector<console::CSoftwarePackageInfo>& packages,
                                                     QWidget* parent)
    : CSafePropertyPage(482, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("Computers join the group by one product:", this));
    m_products = new QComboBox(this);
    m_products->setObjectName("232");
    // The product id travels as the item's data, so ProductId and SetProduct do not depend on the
    // order of the packages.
    for (const console::CSoftwarePackageInfo& package : packages)
        m_products->addItem(QString::fromStdWString(package.name), QVariant::fromValue(package.id));
    layout->addWidget(m_products);
    auto* choice = new QButtonGroup(this);
    m_installed = new QRadioButton(QStringLiteral("The product is installed"), this);
    m_installed->setObjectName("1002");
    m_notInstalled = new QRadioButton(QStringLiteral("The product is not installed"), this);
    m_notInstalled->setObjectName("1003");
    choice->addButton(m_installed, 0);
    choice->addButton(m_notInstalled, 1);
    // One button of the group must start checked. GetFilter reads only m_installed and takes
    // unchecked to mean "not installed".
    m_notInstalled->setChecked(true);
    layout->addWidget(m_installed);
    layout->addWidget(m_notInstalled);
    layout->addStretch();
}

uint32_t CVirtualGroupsPageProduct::ProductId() const {
    const QVariant data = m_products->currentData();
    // Without a current item, as with an empty package list, the id last stored in m_productId is
    // answered, so a loaded filter keeps its product.
    return data.isValid() ? data.toUInt() : m_productId;
}

void CVirtualGroupsPageProduct::SetProduct(uint32_t productId) {
    // Stored before the search, so the id is remembered even when the list does not hold it.
    m_productId = productId;
    const int index = m_products->findData(QVariant::fromValue(productId));
    if (index >= 0) m_products->setCurrentIndex(index);
}

void CVirtualGroupsPageProduct::SetReadOnly(bool readOnly) {
    m_products->setEnabled(!readOnly);
    m_installed->setEnabled(!readOnly);
    m_notInstalled->setEnabled(!readOnly);
}

CVirtualGroupsPageWildcardFilter::CVirtualGroupsPageWildcardFilter(QWidget* parent)
    : CSafePropertyPage(513, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("Computers join the group when their name matches the pattern (* any text, ? one "
                                  "character):",
                                  this));
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName("472");
    layout->addWidget(m_pattern);
    layout->addStretch();
}

void CVirtualGroupsPageWildcardFilter::SetReadOnly(bool readOnly) { m_pattern->setEnabled(!readOnly); }

CVirtualGroupsPageAgentRegistration::CVirtualGroupsPageAgentRegistration(QWidget* parent)
    : CSafePropertyPage(514, 0, parent) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(WrappedText("Computers whose agent has not reported for more than", this));
    m_days = new QSpinBox(this);
    m_days->setObjectName("474");
    m_days->setRange(1, 365);
    m_days->setValue(14);
    layout->addWidget(m_days);
    layout->addWidget(new QLabel(QStringLiteral("days"), this));
}

void CVirtualGroupsPageAgentRegistration::SetReadOnly(bool readOnly) { m_days->setEnabled(!readOnly); }

CVirtualGroupsSheet::CVirtualGroupsSheet(const std::vector<console::CSoftwarePackageInfo>& packages,
                                         const std::wstring& caption, QWidget* parent)
    : CMMCWizardSheet(QString::fromStdWString(caption), parent), product(packages) {
    // Every change of a control or of the page sets the buttons anew.
    connect(Tabs(), &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    connect(welcome.m_name, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(welcome.m_kind, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(moduleStatus.m_outOfDate, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(moduleStatus.m_generalError, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(product.m_products, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    // The radio buttons and the day count are not connected, as UpdateButtons does not look at
    // them.
    connect(wildcard.m_pattern, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    AddPage(&welcome);
    UpdateButtons();
    welcome.m_name->setFocus();
}

std::vector<CSafePropertyPage*> CVirtualGroupsSheet::Pages() const {
    std::vector<CSafePropertyPage*> pages;
    for (int i = 0; i < PageCount(); ++i) pages.push_back(Page(i));
    return pages;
}

// Answers null for the error-state kind, which has no criteria to enter, and for any value outside
// the known kinds. OnWizardNext and SetFilter both rely on that null.
CSafePropertyPage* CVirtualGroupsSheet::PageOfKind(int kind) {
    switch (kind) {
    case kKindModuleStatus: return &moduleStatus;
    case kKindProduct: return &product;
    case kKindWildcard: return &wildcard;
    case kKindAgentRegistration: return &agentRegistration;
    default: return nullptr;
    }
}

void CVirtualGroupsSheet::UpdateButtons() {
    // Which of Next and Finish the page offers, and whether it is enabled.
    bool next = false, finish = false, enabled = false;
    CSafePropertyPage* page = ActivePage();
    if (page == &welcome) {
        const int kind = welcome.FilterKind();
        const bool named = !welcome.Name().empty();
        // Kinds with a page of their own lead on to it; the error-state kind is complete with the
        // name and finishes here.
        if (kind >= kKindModuleStatus && kind <= kKindAgentRegistration) {
            next = true;
            enabled = named;
        } else if (kind == kKindErrorState) {
            finish = true;
            enabled = named;
        }
    } else if (page == &moduleStatus) {
        finish = true;
        enabled = moduleStatus.m_outOfDate->isChecked() || moduleStatus.m_generalError->isChecked();
    } else if (page == &product) {
        finish = true;
        // An empty product list has no current index, so Finish stays disabled there.
        enabled = product.m_products->currentIndex() >= 0;
    } else if (page == &wildcard) {
        finish = true;
        enabled = !wildcard.m_pattern->text().isEmpty();
    } else if (page == &agentRegistration) {
        finish = enabled = true;
    }
    // A sheet with a single page, as SetFilter can leave it, gets no Back.
    int flags = PageCount() > 1 && ActiveIndex() > 0 ? kBack : 0;
    // Next is disabled by leaving its flag out, while Finish has a flag of its own for the
    // disabled state.
    if (next && enabled) flags |= kNext;
    if (finish) flags |= enabled ? kFinish : kDisabledFinish;
    SetWizardButtons(flags);
    // Back shows only where there is a way back.
    WizardButton(kBackButton)->setVisible(PageCount() > 1);
}

// Answers the index of the page to show next, or -1 when there is none.
int CVirtualGroupsSheet::OnWizardNext() {
    if (ActivePage() != &welcome) return -1;
    CSafePropertyPage* second = PageOfKind(welcome.FilterKind());
    if (!second) return -1;
    while (PageCount() > 1) RemovePage(Page(PageCount() - 1));
    // Only the welcome page is left here, whatever was added before. Choosing a product, going
    // back and choosing a name pattern ends with the welcome and pattern pages, and 1 is answered.
    AddPage(second);
    return PageCount() - 1;
}

bool CVirtualGroupsSheet::OnWizardFinish() {
    // Typed text can be unfinished, such as an emptied box, so the spin box is asked before its
    // value is used.
    if (ActivePage() == &agentRegistration && !agentRegistration.m_days->hasAcceptableInput()) return false;
    if (ActivePage() == &product) product.m_productId = product.ProductId();
    return true;
}

void CVirtualGroupsSheet::GetFilter(VirtualGroupFilterInfo& filter) const {
    // Starting from a fresh record keeps criteria of another kind, or of the caller's old filter,
    // out of the result.
    filter = VirtualGroupFilterInfo();
    switch (welcome.FilterKind()) {
    case kKindErrorState: filter.filterKind = kKindErrorState; break;
    case kKindModuleStatus: {
        filter.filterKind = kKindModuleStatus;
        // The two boxes add up like bits: 1 for out of date, 2 for in error, 3 for both. With
        // neither checked the field keeps its default. SetFilter reads the same values back.
        const bool outOfDate = moduleStatus.m_outOfDate->isChecked();
        const bool general = moduleStatus.m_generalError->isChecked();
        if (outOfDate && general)
            filter.moduleErrorFilter = 3;
        else if (outOfDate)
            filter.moduleErrorFilter = 1;
        else if (general)
            filter.moduleErrorFilter = 2;
        break;
    }
    case kKindProduct:
        filter.filterKind = kKindProduct;
        // The record holds the id signed. SetFilter casts it back, so an id above 2147483647
        // survives the round trip.
        filter.productId = static_cast<int32_t>(product.ProductId());
        filter.installed = product.m_installed->isChecked();
        break;
    case kKindWildcard:
        filter.filterKind = kKindWildcard;
        filter.searchCriteria = wildcard.m_pattern->text().toStdWString();
        break;
    case kKindAgentRegistration:
        filter.filterKind = kKindAgentRegistration;
        // The page counts days, the record seconds: 14 days become 1209600. The largest value, 365
        // days, is 31536000 and fits easily into 32 bits.
        filter.lastNotificationPeriod = static_cast<uint32_t>(agentRegistration.m_days->value()) * kSecondsPerDay;
        break;
    default: filter.filterKind = kKindNone; break;
    }
    // Set after the switch because each kind, kKindNone included, carries the name.
    filter.filterName = welcome.Name();
}

void CVirtualGroupsSheet::SetFilter(const VirtualGroupFilterInfo& filter, bool replace) {
    welcome.SetName(filter.filterName);
    // A kind outside the list leaves the combo box selection as it was.
    if (filter.filterKind >= kKindErrorState && filter.filterKind <= kKindAgentRegistration)
        welcome.SetFilterKind(filter.filterKind);
    switch (filter.filterKind) {
    case kKindModuleStatus:
        moduleStatus.m_outOfDate->setChecked(filter.moduleErrorFilter == 1 || filter.moduleErrorFilter == 3);
        moduleStatus.m_generalError->setChecked(filter.moduleErrorFilter == 2 || filter.moduleErrorFilter == 3);
        break;
    case kKindProduct:
        product.SetProduct(static_cast<uint32_t>(filter.productId));
        (filter.installed ? product.m_installed : product.m_notInstalled)->setChecked(true);
        break;
    case kKindWildcard: wildcard.m_pattern->setText(QString::fromStdWString(filter.searchCriteria)); break;
    case kKindAgentRegistration:
        // Whole days only: 100000 seconds show as 1 day. The spin box limits the result to its
        // range of 1 to 365, so 0 also shows as 1.
        agentRegistration.m_days->setValue(static_cast<int>(filter.lastNotificationPeriod / kSecondsPerDay));
        break;
    default: break;
    }
    // A filter of a kind without a page of its own keeps the first page, so
    // that the wizard never runs without one.
    CSafePropertyPage* page = replace ? PageOfKind(filter.filterKind) : nullptr;
    if (page) {
        while (PageCount() > 0) RemovePage(Page(PageCount() - 1));
        // The page of the kind now stands alone. The welcome page is out of the wizard but still
        // holds the name and kind set above, which GetFilter reads from it.
        AddPage(page);
    }
    SetActivePage(0);
    // Called directly because selecting a page that is already current sends no currentChanged
    // signal.
    UpdateButtons();
}
