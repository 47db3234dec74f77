/*
 * Runs the console's dialogs, property sheets and wizards on Qt and carries the page protocol
 * between a sheet and its pages. A tab change reaches OnTabChanged, which asks the page being left
 * through OnKillActive and then tells the new one through OnSetActive. Apply asks the active page
 * first and then calls OnApply on the pages in order. The sheet keeps m_pages in step with the tab
 * indexes and m_active in step with the current tab; m_switching marks tab changes made by the
 * sheet itself, for which no page is asked.
 */
#include "CMMCDialogs.h"

#include "ConsoleMessages.h"
#include "ModalWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Registers the window as the current modal window for the length of a
// modal loop, also when the loop ends by an exception.
template <class Loop>
int RunRegistered(void* window, Loop&& loop) {
    SetCurrentModalWnd(window);
    try {
        const int result = loop();
        SetCurrentModalWnd(nullptr);
        return result;
    } catch (...) {
        SetCurrentModalWnd(nullptr);
        throw;
    }
}

}  // namespace

CMMCDialog::CMMCDialog(int templateId, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(templateId));
}

int CMMCDialog::DoModal() {
    return RunRegistered(this, [this] { return RunModalLoop(); });
}

QLabel* WrappedText(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

CSafePropertyPage::CSafePropertyPage(int templateId, int captionId, QWidget* parent)
    : QWidget(parent), m_templateId(templateId) {
    setObjectName(QString::number(templateId));
    if (captionId != 0) setWindowTitle(QString::fromStdWString(FormatText(static_cast<uint32_t>(captionId))));
}

CSafePropertyPage::~CSafePropertyPage() {
    // m_sheet is null once the sheet's destructor has run, so a page that outlives that point
    // touches nothing. A page taken out by RemovePage still has the pointer, and ForgetPage copes
    // with a page it no longer lists.
    if (m_sheet) m_sheet->ForgetPage(this);
}

// Any host that is not a sheet gives null here, which turns SetModified into a no-op.
void CSafePropertyPage::AttachTo(QWidget* host) { m_sheet = dynamic_cast<CMMCPropertySheet*>(host); }

void CSafePropertyPage::SetModified(bool modified) {
    if (m_sheet) m_sheet->SetModified(this, modified);
}

CDialogPropertyPage::CDialogPropertyPage(int templateId, int captionId, int mode, QWidget* parent)
    : CSafePropertyPage(templateId, captionId, parent), m_mode(mode) {}

void CDialogPropertyPage::AttachTo(QWidget* host) {
    CSafePropertyPage::AttachTo(host);
    // The base call above has to come first, because Sheet() is what decides an unknown mode. A
    // mode given to the constructor is kept.
    if (m_mode == kModeUnknown) m_mode = Sheet() ? kModeInSheet : kModeEmbedded;
    for (const char* id : {"1", "2"}) {
        if (QWidget* button = findChild<QWidget*>(id)) button->setVisible(m_mode == kModeEmbedded);
    }
    // A second attach may change which buttons show, but connecting again would run OnOK twice for
    // one click.
    if (m_buttonsConnected) return;
    m_buttonsConnected = true;
    if (auto* ok = findChild<QPushButton*>("1")) connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = findChild<QPushButton*>("2"))
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CDialogPropertyPage::SetPageModified(bool modified) {
    if (m_mode == kModeInSheet) SetModified(modified);
}

void CDialogPropertyPage::OnOK() {
    if (m_mode == kModeEmbedded && SaveData()) EndHost(1);
}

void CDialogPropertyPage::OnCancel() {
    if (m_mode == kModeEmbedded) EndHost(2);
}

// Only a page in a sheet saves when it is left. In a sheet's Apply the active page therefore runs
// SaveData twice, here and in OnApply, so SaveData must bear being repeated.
bool CDialogPropertyPage::OnKillActive() { return m_mode != kModeInSheet || SaveData(); }

void CDialogPropertyPage::EndHost(int result) {
    // Stored before the window closes, so that the result can be read as soon as done returns, and
    // also when the window is no dialog.
    m_embeddedResult = result;
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(result);
}

CMMCPropertySheet::CMMCPropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent),
      m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this)),
      m_firstPage(firstPage) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    QPushButton* apply = m_buttons->button(QDialogButtonBox::Apply);
    apply->setObjectName("12321");
    apply->setEnabled(false);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CMMCPropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CMMCPropertySheet::reject);
    // The modified marks go only after every page accepted; a refusal leaves them and the button
    // as they were.
    connect(apply, &QPushButton::clicked, this, [this] {
        if (!Apply()) return;
        m_modified.clear();
        if (QPushButton* button = m_buttons->button(QDialogButtonBox::Apply)) button->setEnabled(false);
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMMCPropertySheet::OnTabChanged);
}

void CMMCPropertySheet::AddPage(CSafePropertyPage* page) {
    m_pages.push_back(page);
    // Adding the first tab makes it current and emits currentChanged; the flag keeps OnTabChanged
    // from taking that for a user's switch. The page is already in m_pages, so tab index and list
    // index agree.
    m_switching = true;
    m_tabs->addTab(page, page->windowTitle());
    m_switching = false;
    page->AttachTo(this);
    // Only the first page added finds -1 here; OnSetActive is not called for it.
    if (m_active < 0) m_active = m_tabs->currentIndex();
}

CMMCPropertySheet::~CMMCPropertySheet() {
    // The pages still alive go with the widgets after this: they must not
    // call back into the part of the sheet that is gone by then.
    // (The page class has no meta-object of its own: findChildren would take
    // any widget for a page.)
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* page = dynamic_cast<CSafePropertyPage*>(child); page && page->m_sheet == this)
            page->m_sheet = nullptr;
}

void CMMCPropertySheet::ForgetPage(CSafePropertyPage* page) {
    page->m_sheet = nullptr;
    m_modified.erase(std::remove(m_modified.begin(), m_modified.end(), page), m_modified.end());
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    if (found == m_pages.end()) return;
    const int index = static_cast<int>(found - m_pages.begin());
    m_pages.erase(found);
    // Blocking the signals keeps OnTabChanged from calling a page while this one is half
    // destroyed.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->removeTab(index);
    // Keeps m_active on the same page, or on a neighbour. With pages 0 to 2 and 2 active, removing
    // 0 gives 1; removing 2 leaves two pages, and 2 >= 2 also gives 1. Removing the sole page
    // gives -1.
    if (index < m_active || m_active >= PageCount()) --m_active;
}

void CMMCPropertySheet::RemovePage(CSafePropertyPage* page) {
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    if (found == m_pages.end()) return;
    const int index = static_cast<int>(found - m_pages.begin());
    m_pages.erase(found);
    m_modified.erase(std::remove(m_modified.begin(), m_modified.end(), page), m_modified.end());
    m_switching = true;
    m_tabs->removeTab(index);
    m_switching = false;
    page->hide();
    if (QPushButton* apply = m_buttons->button(QDialogButtonBox::Apply)) apply->setEnabled(!m_modified.empty());
    if (m_pages.empty()) {
        m_active = -1;
        return;
    }
    const bool wasActive = index == m_active;
    // Removing active page 1 of three leaves m_active at 1, which is now the page that followed.
    // Removing active page 2 of three finds index 2 equal to the new count 2 and steps back to 1.
    if (index < m_active || (wasActive && index == PageCount())) --m_active;
    m_switching = true;
    // The tab widget picks its own neighbour on removal; this sets it to the sheet's choice.
    m_tabs->setCurrentIndex(m_active);
    m_switching = false;
    // The removed page gets no OnKillActive, and the new one hears of it only if the active page
    // really changed.
    if (wasActive) Page(m_active)->OnSetActive();
}

int CMMCPropertySheet::PageCount() const { return static_cast<int>(m_pages.size()); }

CSafePropertyPage* CMMCPropertySheet::Page(int index) const {
    // Accepts any index, so callers can pass m_active while it is -1 and test for null.
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CMMCPropertySheet::ActiveIndex() const { return m_active; }

bool CMMCPropertySheet::SetActivePage(int index) {
    if (!Page(index)) return false;
    m_tabs->setCurrentIndex(index);
    // setCurrentIndex runs OnTabChanged before it returns, and a refusing page has put the old tab
    // back by then. Comparing m_active therefore tells whether the switch held.
    return m_active == index;
}

void CMMCPropertySheet::OnTabChanged(int index) {
    if (m_switching) return;
    CSafePropertyPage* leaving = Page(m_active);
    if (leaving && index != m_active && !leaving->OnKillActive()) {
        // Qt has already moved to the new tab when the signal arrives, so a refusal has to move it
        // back, without asking the pages again.
        m_switching = true;
        m_tabs->setCurrentIndex(m_active);
        m_switching = false;
        return;
    }
    m_active = index;
    if (CSafePropertyPage* page = Page(index)) page->OnSetActive();
}

bool CMMCPropertySheet::Apply() {
    // Pages left earlier were asked when they were left; the active one has not been yet, so its
    // input is taken over before any OnApply runs.
    if (CSafePropertyPage* active = Page(m_active); active && !active->OnKillActive()) return false;
    for (int i = 0; i < PageCount(); ++i) {
        if (Page(i)->OnApply()) continue;
        // Brings the refusing page to the front without OnKillActive or OnSetActive. Pages before
        // it have already applied their data.
        m_switching = true;
        m_tabs->setCurrentIndex(i);
        m_switching = false;
        m_active = i;
        return false;
    }
    return true;
}

void CMMCPropertySheet::SetModified(CSafePropertyPage* page, bool modified) {
    // A page stands in the list at most once, so one SetModified(false) clears its mark. Apply
    // stays enabled while another page is still listed.
    const auto found = std::find(m_modified.begin(), m_modified.end(), page);
    if (modified && found == m_modified.end()) m_modified.push_back(page);
    if (!modified && found != m_modified.end()) m_modified.erase(found);
    if (QPushButton* apply = m_buttons->button(QDialogButtonBox::Apply)) apply->setEnabled(!m_modified.empty());
}

QPushButton* CMMCPropertySheet::SheetButton(int id) const {
    return m_buttons->findChild<QPushButton*>(QString::number(id));
}

void CMMCPropertySheet::RemoveApplyButton() {
    if (QPushButton* apply = m_buttons->button(QDialogButtonBox::Apply)) {
        m_buttons->removeButton(apply);
        // removeButton only detaches the button. After the delete, button(Apply) answers null,
        // which is why the other methods test it.
        delete apply;
    }
}

bool CMMCPropertySheet::IsModified() const { return !m_modified.empty(); }

void CMMCPropertySheet::accept() {
    if (Apply()) done(1);
}

void CMMCPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The start page is taken on show, since the pages are added after the constructor. The jump
    // is skipped when another page than 0 is already active, and it asks no page.
    if (m_firstPage > 0 && m_firstPage < PageCount() && m_active == 0) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_firstPage);
        m_switching = false;
        m_active = m_firstPage;
        m_firstPage = 0;
    }
}

int CMMCPropertySheet::DoModal() {
    return RunRegistered(this, [this] { return RunModalLoop(); });
}

CMMCWizardSheet::CMMCWizardSheet(const QString& caption, QWidget* parent) : CMMCPropertySheet(caption, parent) {
    RemoveApplyButton();
    Tabs()->tabBar()->hide();
    auto make = [this](int id, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        // Keeps Qt from making a focused button the default one; SetWizardButtons alone decides
        // what Enter does.
        button->setAutoDefault(false);
        ButtonBox()->addButton(button, QDialogButtonBox::ActionRole);
        return button;
    };
    m_back = make(kBackButton, QStringLiteral("< Back"));
    m_next = make(kNextButton, QStringLiteral("Next >"));
    m_finish = make(kFinishButton, QStringLiteral("Finish"));
    connect(m_back, &QPushButton::clicked, this, [this] { Back(); });
    connect(m_next, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { Finish(); });
    // After the wizard's buttons came in: the box shows its buttons anew as
    // they are added.
    if (QPushButton* ok = SheetButton(1)) ok->hide();
    // Starts with nothing offered: Next is visible but disabled until a page sets its flags.
    SetWizardButtons(0);
}

void CMMCWizardSheet::SetWizardButtons(int flags) {
    m_buttonFlags = flags;
    // Flags 9 (kBack and kDisabledFinish) enable Back, hide Next and show Finish greyed out.
    const bool finish = (flags & (kFinish | kDisabledFinish)) != 0;
    m_back->setEnabled((flags & kBack) != 0);
    m_next->setVisible(!finish);
    m_next->setEnabled((flags & kNext) != 0);
    m_finish->setVisible(finish);
    m_finish->setEnabled((flags & kFinish) != 0);
    // Enter takes the step that is offered.
    m_next->setDefault(!finish);
    m_finish->setDefault(finish);
}

QPushButton* CMMCWizardSheet::WizardButton(int id) const {
    switch (id) {
    case kBackButton: return m_back;
    case kNextButton: return m_next;
    case kFinishButton: return m_finish;
    default: return SheetButton(id);
    }
}

void CMMCWizardSheet::showEvent(QShowEvent* event) {
    CMMCPropertySheet::showEvent(event);
    if (m_started) return;
    // Set before the hooks run, so that a later show does not start the wizard again.
    // OnWizardStart comes before the lookup of the active page and may thus add the first one.
    m_started = true;
    OnWizardStart();
    if (CSafePropertyPage* page = Page(ActiveIndex())) page->OnSetActive();
}

void CMMCWizardSheet::Back() {
    // The step can also be called from code, where a disabled button would not stop it.
    if (!(m_buttonFlags & kBack)) return;
    // The page is asked twice: OnWizardBack picks the target, then SetActivePage runs
    // OnKillActive, which can still refuse.
    if (const int target = OnWizardBack(); Page(target)) SetActivePage(target);
}

void CMMCWizardSheet::Next() {
    if (!(m_buttonFlags & kNext)) return;
    if (const int target = OnWizardNext(); Page(target)) SetActivePage(target);
}

int CMMCWizardSheet::OnWizardBack() {
    CSafePropertyPage* page = Page(ActiveIndex());
    // On page 0 the subtraction gives -1, which has no page, so the wizard stays.
    return page && page->OnWizardBack() ? ActiveIndex() - 1 : -1;
}

int CMMCWizardSheet::OnWizardNext() {
    CSafePropertyPage* page = Page(ActiveIndex());
    // On the last page this is PageCount(), again an index without a page.
    return page && page->OnWizardNext() ? ActiveIndex() + 1 : -1;
}

bool CMMCWizardSheet::OnWizardFinish() {
    CSafePropertyPage* page = Page(ActiveIndex());
    return !page || page->OnWizardFinish();
}

void CMMCWizardSheet::Finish() {
    if (!(m_buttonFlags & kFinish)) return;
    // Finish leaves the active page and asks OnWizardFinish, but it does not go through Apply: no
    // page's OnApply runs.
    if (CSafePropertyPage* page = Page(ActiveIndex()); page && !page->OnKillActive()) return;
    if (!OnWizardFinish()) return;
    done(kFinishButton);
}
