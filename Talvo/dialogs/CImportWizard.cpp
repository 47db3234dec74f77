/*
 * Leads the user from choosing a source of computers through reading them and looking over the
 * changes to applying them. One record list, m_nodes, links the steps: the read step fills it,
 * both lists of the sync page work on it, and the apply step sends a copy of it. The two waiting
 * pages make their server call on a worker thread and get the answer back through a queued call,
 * so that widgets and list are used on the UI thread. OnWizardNext arms a waiting page before
 * moving to it, and Activated then starts it. In task mode the wizard ends at the source page.
 */
#include "CImportWizard.h"

#include "CServerConnection.h"
#include "ConsoleMessages.h"
#include "DialogServices.h"
#include "ModalWindow.h"
#include "corlibw/CKvLogger.h"
#include "mmc/MmcTypes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kMsgErrorCaption = 7017;
constexpr uint32_t kMsgQuestionCaption = 7018;
constexpr uint32_t kMsgRunning = 7700;
constexpr uint32_t kMsgDone = 7701;
constexpr uint32_t kMsgFailed = 7702;
constexpr uint32_t kMsgApplyQuestion = 7703;
constexpr uint32_t kMsgNoHostList = 7704;
constexpr uint32_t kMsgReadQuestion = 7775;
constexpr uint32_t kMsgHostListFilter = 7338;
constexpr int kProgressStepMs = 100;


// The id becomes the object name, while the index is the button's id in its group and so the
// number that checkedId() returns later.
QRadioButton* Radio(const char* text, int id, QButtonGroup* group, int index, QWidget* parent, QLayout* layout) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setObjectName(QString::number(id));
    group->addButton(radio, index);
    layout->addWidget(radio);
    return radio;
}
}  // namespace

CImportWizardWelcome::CImportWizardWelcome(QWidget* parent) : CSafePropertyPage(486, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("This wizard brings computers into the server's tree: from the network "
                                  "neighbourhood, from a file listing host names, or from the directory service. "
                                  "You see which computers would be added and removed before anything changes.",
                                  this));
    layout->addStretch();
}

CImportWizardSource::CImportWizardSource(QWidget* parent) : CSafePropertyPage(487, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    m_source = new QButtonGroup(this);
    m_directory = new QButtonGroup(this);
    Radio("Network neighbourhood", 1002, m_source, 0, this, layout);
    m_allDomains = new QCheckBox(QStringLiteral("All domains and workgroups"), this);
    m_allDomains->setObjectName("456");
    layout->addWidget(m_allDomains);
    Radio("Host-list file", 1003, m_source, 1, this, layout);
    auto* pathRow = new QHBoxLayout();
    m_path = new QLineEdit(this);
    m_path->setObjectName("270");
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setObjectName("318");
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    layout->addLayout(pathRow);
    Radio("Directory service", 1004, m_source, 2, this, layout);
    auto* directory = new QVBoxLayout();
    directory->setContentsMargins(20, 0, 0, 0);
    Radio("All computers in one group per DNS domain", 416, m_directory, 0, this, directory);
    Radio("Groups by DNS domain", 418, m_directory, 1, this, directory);
    Radio("Groups by organisational unit", 419, m_directory, 2, this, directory);
    layout->addLayout(directory);
    layout->addStretch();
    m_source->button(0)->setChecked(true);
    m_directory->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked(), so UpdateEnabling is called directly
    // wherever code changes the choice.
    connect(m_source, &QButtonGroup::idClicked, this, [this] { UpdateEnabling(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    UpdateEnabling();
}

// 0 is the network neighbourhood, 1 the host-list file and 2 the directory service: the indices
// given to Radio above, on which Activate and OnWizardNext branch.
int CImportWizardSource::SourceType() const { return m_source->checkedId(); }
int CImportWizardSource::DirectorySetting() const { return m_directory->checkedId(); }
int CImportWizardSource::AllDomains() const { return m_allDomains->isChecked() ? 1 : 0; }
std::wstring CImportWizardSource::HostListPath() const { return m_path->text().toStdWString(); }

// Works in one direction only: false leaves the page as it is and does not enable the other
// sources again. It runs at each activation of the source page, so repeating it must do no harm.
void CImportWizardSource::SetTaskMode(bool taskMode) {
    if (!taskMode) return;
    m_source->button(2)->setChecked(true);
    m_source->button(0)->setEnabled(false);
    m_source->button(1)->setEnabled(false);
    UpdateEnabling();
}

void CImportWizardSource::UpdateEnabling() {
    const int source = SourceType();
    m_allDomains->setEnabled(source == 0);
    m_path->setEnabled(source == 1);
    m_browse->setEnabled(source == 1);
    // Disabled buttons keep their check mark, so the directory choice survives a change of source
    // and back.
    for (QAbstractButton* button : m_directory->buttons()) button->setEnabled(source == 2);
    if (source == 1) m_path->setFocus();
}

void CImportWizardSource::Browse() {
    const std::optional<QString> file = ChooseOpenFile(reinterpret_cast<QWidget*>(GetDialogParentWnd()),
                                                       QString::fromStdWString(FormatText(kMsgHostListFilter)));
    // A cancelled file dialog leaves a path typed earlier in place.
    if (file) m_path->setText(*file);
}

// The wizard passes itself while its own members are still being constructed, so the reference is
// only stored here and must not be used yet.
CImportWizardWait::CImportWizardWait(int mode, CImportWizard& wizard, QWidget* parent)
    : CSafePropertyPage(488, 0, parent), m_mode(mode), m_wizard(wizard) {
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName("433");
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("427");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addStretch();
    m_timer.setInterval(kProgressStepMs);
    // The bar shows that something is going on, not how far it has come: one step every 100 ms,
    // from 0 to 100 in about ten seconds, then from 0 again.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const int next = m_progress->value() + 1;
        m_progress->setValue(next > m_progress->maximum() ? m_progress->minimum() : next);
    });
}

// Destroying a std::thread that is still joinable terminates the program. The join can last as
// long as the server call does.
CImportWizardWait::~CImportWizardWait() {
    if (m_worker.joinable()) m_worker.join();
}

// Runs whenever the page becomes the current one. With a start request it launches the worker;
// without one it restores the texts and buttons of the last outcome.
void CImportWizardWait::Activate() {
    m_wizard.SetButtons(false, false, m_mode == kApply, false);
    m_wizard.EnableCancel(false);
    if (!m_startRequested) {
        // Back to a page whose call ended: its outcome still stands.
        if (!m_running) Finished(m_succeeded, {}, {});
        return;
    }
    // One request is good for one call, so merely returning to the page does not repeat it.
    m_startRequested = false;
    m_running = true;
    m_progress->setValue(0);
    m_status->setText(QString::fromStdWString(FormatText(kMsgRunning)));
    m_timer.start();
    // Assigning to a thread that is still joinable would terminate the program, so an earlier
    // worker is joined first.
    if (m_worker.joinable()) m_worker.join();
    // The worker makes the server call and nothing else; it works on a copy
    // of the list and hands the answer back to the UI thread.
    CServerConnection* connection = &m_wizard.Connection();
    // Applying needs the list as the user left it; reading starts from an empty one, which the
    // call fills.
    std::vector<AddRemoveNodeRecord> nodes = m_mode == kApply ? m_wizard.Nodes() : std::vector<AddRemoveNodeRecord>();
    // The choices are read here because widgets may be used on the UI thread only; the worker gets
    // plain values.
    const int source = m_wizard.source.SourceType();
    const int directory = m_wizard.source.DirectorySetting();
    const int allDomains = m_wizard.source.AllDomains();
    const std::wstring path = m_wizard.source.HostListPath();
    const int mode = m_mode;
    m_worker =
        std::thread([this, connection, nodes = std::move(nodes), source, directory, allDomains, path, mode]() mutable {
            CDeferredMessageBoxes boxes;
            bool succeeded = false;
            // The apply step ignores the source type. A read with a source outside 0 to 2 makes no
            // call and counts as failed.
            if (mode == kApply) {
                succeeded = connection->AddRemoveComputers(nodes, directory != 0);
            } else if (source == 0) {
                succeeded = connection->ImportNetworkNeighbourhood(nodes, allDomains);
            } else if (source == 1) {
                succeeded = connection->ImportHostList(path, nodes);
            } else if (source == 2) {
                succeeded = connection->ImportADS(directory, nodes);
            }
            // The call has to be queued to the page's thread: Finished joins the worker, which a
            // thread cannot do to itself. Messages collected during the call travel along and are
            // shown there.
            QMetaObject::invokeMethod(
                this,
                [this, succeeded, nodes = std::move(nodes), kept = boxes.Take()]() mutable {
                    Finished(succeeded, std::move(nodes), kept);
                },
                Qt::QueuedConnection);
        });
}

// Reached in two ways: from the worker with a new answer while m_running is set, or from Activate
// with the stored outcome and empty lists. Only the first may take over the arguments; the rest of
// the method brings the page into its final state for both.
void CImportWizardWait::Finished(bool succeeded, std::vector<AddRemoveNodeRecord> nodes,
                                 const std::vector<CDeferredMessageBoxes::Box>& boxes) {
    if (m_running) {
        // Posting the answer was the worker's last act, so this wait is short.
        if (m_worker.joinable()) m_worker.join();
        m_running = false;
        m_succeeded = succeeded;
        // The read list replaces the former one even after a failure. The apply step leaves the
        // shared list alone, so that going back still shows what was to be applied.
        if (m_mode == kRead) m_wizard.Nodes() = std::move(nodes);
        KVLOG(KvLogInfo, L"The import " << (m_mode == kRead ? L"read" : L"apply") << L" step "
                                        << (succeeded ? L"succeeded" : L"failed"));
    }
    m_timer.stop();
    m_progress->setValue(99);
    m_status->setText(QString::fromStdWString(FormatText(m_succeeded ? kMsgDone : kMsgFailed)));
    if (m_mode == kApply) {
        // Done: Finish alone, no way back; failed: Back and a disabled Finish.
        m_wizard.SetButtons(!m_succeeded, false, true, m_succeeded);
        m_wizard.EnableCancel(false);
        if (!m_succeeded) m_wizard.EnableCancel(true);
    } else {
        // After a failed read Next stays off, which leaves Back and Cancel as the ways on.
        m_wizard.SetButtons(true, m_succeeded, false, false);
        m_wizard.EnableCancel(true);
    }
    // The boxes come last, when the page behind them already has its final text and buttons.
    CDeferredMessageBoxes::ShowAll(boxes);
}

// Both lists get the address of the caller's vector rather than a copy, so it must outlive the
// page.
CImportWizardSync::CImportWizardSync(std::vector<AddRemoveNodeRecord>& nodes, QWidget* parent)
    : CSafePropertyPage(489, 0, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedText("These computers will be added:", this));
    m_add = new CAddRemoveComputersListCtrl(this);
    m_add->setObjectName("428");
    m_add->SetRecords(CAddRemoveComputersListCtrl::kAddList, &nodes);
    layout->addWidget(m_add);
    m_deleteAdded = new QPushButton(QStringLiteral("Do not add"), this);
    m_deleteAdded->setObjectName("319");
    layout->addWidget(m_deleteAdded, 0, Qt::AlignRight);
    layout->addWidget(WrappedText("These computers will be removed:", this));
    m_remove = new CAddRemoveComputersListCtrl(this);
    m_remove->setObjectName("429");
    m_remove->SetRecords(CAddRemoveComputersListCtrl::kRemoveList, &nodes);
    layout->addWidget(m_remove);
    m_deleteRemoved = new QPushButton(QStringLiteral("Do not remove"), this);
    m_deleteRemoved->setObjectName("321");
    layout->addWidget(m_deleteRemoved, 0, Qt::AlignRight);
    connect(m_deleteAdded, &QPushButton::clicked, this, [this] { m_add->DeleteSelected(); });
    connect(m_deleteRemoved, &QPushButton::clicked, this, [this] { m_remove->DeleteSelected(); });
    // The lists share one vector, so a change made through either of them refills both.
    m_add->SetRecordsChanged([this] { Refill(); });
    m_remove->SetRecordsChanged([this] { Refill(); });
    connect(m_add, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDeleteButtons(); });
    connect(m_remove, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDeleteButtons(); });
    UpdateDeleteButtons();
}

void CImportWizardSync::Refill() {
    m_add->FillRows();
    m_remove->FillRows();
    UpdateDeleteButtons();
}

// Each button acts on the selection of its own list and is off while nothing is selected there.
void CImportWizardSync::UpdateDeleteButtons() {
    m_deleteAdded->setEnabled(!m_add->selectedItems().isEmpty());
    m_deleteRemoved->setEnabled(!m_remove->selectedItems().isEmpty());
}

CImportWizard::CImportWizard(bool taskMode, CServerConnection& connection, QWidget* parent)
    : CMMCWizardSheet(QStringLiteral("Import computers"), parent),
      read(CImportWizardWait::kRead, *this),
      sync(m_nodes),
      apply(CImportWizardWait::kApply, *this),
      m_taskMode(taskMode),
      m_connection(connection) {
    // No close box: the wizard ends by its buttons.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    // The order of adding must agree with kWelcome, kSource, kRead, kSync and kApply, since
    // Activated, OnWizardBack and OnWizardNext treat these as page indices.
    AddPage(&welcome);
    AddPage(&source);
    if (!m_taskMode) {
        AddPage(&read);
        AddPage(&sync);
        AddPage(&apply);
    }
    connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) { Activated(index); });
    // The signal reports later page changes only, so the first page is activated by hand.
    Activated(kWelcome);
}

CImportWizard::~CImportWizard() = default;

// Finish takes precedence over next, and finishEnabled counts only together with finish. After a
// failed apply step (true, false, true, false) gives kBack | kDisabledFinish.
void CImportWizard::SetButtons(bool back, bool next, bool finish, bool finishEnabled) {
    int flags = back ? kBack : 0;
    if (finish)
        flags |= finishEnabled ? kFinish : kDisabledFinish;
    else if (next)
        flags |= kNext;
    SetWizardButtons(flags);
    // On the welcome page Back is hidden, not just disabled.
    WizardButton(kBackButton)->setVisible(ActiveIndex() != kWelcome);
}

void CImportWizard::EnableCancel(bool enabled) {
    if (QPushButton* cancel = WizardButton(2)) cancel->setEnabled(enabled);
}

void CImportWizard::Activated(int index) {
    switch (index) {
    case kWelcome: SetButtons(false, true, false, false); break;
    case kSource:
        // In task mode this must come before the enabling below, which depends on the chosen
        // source.
        source.SetTaskMode(m_taskMode);
        SetButtons(true, true, false, false);
        EnableCancel(true);
        source.UpdateEnabling();
        break;
    case kRead: read.Activate(); break;
    case kSync:
        EnableCancel(true);
        // The record list may have been replaced by the read step since the page was last filled.
        sync.Refill();
        SetButtons(true, true, false, false);
        break;
    case kApply: apply.Activate(); break;
    default: break;
    }
}

// Gives the index of the page to go to, or -1 to stay. Going back from the sync page leads to the
// source, so the way forward again passes through a new read.
int CImportWizard::OnWizardBack() {
    if (Busy()) return -1;
    switch (ActiveIndex()) {
    case kSource: return kWelcome;
    case kRead:
    case kSync: return kSource;  // the reading step is passed over
    case kApply: return kSync;
    default: return -1;
    }
}

int CImportWizard::OnWizardNext() {
    if (Busy()) return -1;
    switch (ActiveIndex()) {
    case kWelcome: return kSource;
    case kSource: {
        // Only the host-list source needs a path. The file must exist here; its contents are not
        // looked at.
        if (source.SourceType() == 1 && !QFileInfo(QString::fromStdWString(source.HostListPath())).isFile()) {
            ShowMessageBox(GetDialogParentHwnd(), FormatText(kMsgNoHostList), FormatText(kMsgErrorCaption),
                           MB_OK | MB_ICONEXCLAMATION);
            source.m_path->setFocus();
            source.m_path->selectAll();
            return -1;
        }
        // In task mode the choices are the result: the dialog closes as if finished, and -1 keeps
        // it from changing pages.
        if (m_taskMode) {
            done(kFinishButton);
            return -1;
        }
        if (ShowMessageBox(GetDialogParentHwnd(), FormatText(kMsgReadQuestion), FormatText(kMsgQuestionCaption),
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return -1;
        // Armed before the page change, because Activate looks for the start request as soon as
        // the page becomes current.
        read.Arm();
        return kRead;
    }
    case kRead: return kSync;
    case kSync: {
        // The rows still listed are what the question counts: 3 to add and 1 to remove are put
        // into its text, while 0 and 0 move on without asking.
        const int added = sync.m_add->topLevelItemCount(), removed = sync.m_remove->topLevelItemCount();
        if ((added != 0 || removed != 0) &&
            ShowMessageBox(GetDialogParentHwnd(),
                           FormatText(kMsgApplyQuestion, {std::to_wstring(added), std::to_wstring(removed)}),
                           FormatText(kMsgQuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return -1;
        apply.Arm();
        return kApply;
    }
    default: return -1;
    }
}

void CImportWizard::reject() {
    // Escape and Cancel do nothing while a call runs or Cancel is off.
    if (const QPushButton* cancel = WizardButton(2); Busy() || (cancel && !cancel->isEnabled())) return;
    // The result is the Cancel button's own number, the one WizardButton takes.
    done(2);
}

// A close request can arrive without a close box, for instance through close(). It is ignored
// during a call, when the worker still has to report to its page.
void CImportWizard::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        event->ignore();
        return;
    }
    CMMCWizardSheet::closeEvent(event);
}

// All three settings are filled whatever the source, since a disabled control still gives its last
// choice. Directory service with the second grouping and the domain box cleared gives 2, 1 and 0.
// The host-list path is not part of the record.
CImportSettingsRecord CImportWizard::GetImportSettings() const {
    CImportSettingsRecord settings;
    settings.importType = source.SourceType();
    settings.adsImportSetting = source.DirectorySetting();
    settings.networkImportSetting = source.AllDomains();
    return settings;
}
