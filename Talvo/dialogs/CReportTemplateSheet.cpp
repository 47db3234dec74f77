#include "CReportTemplateSheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

CReportTemplateSheet::CReportTemplateSheet(const std::vector<ReportTemplateInfoRecord>& types,
                                           std::vector<std::wstring> existingNames, const std::wstring& title,
                                           QWidget* parent)
    : CMMCPropertySheet(QString::fromStdWString(title), parent),
      m_selection(*this, types),
      m_config(*this, std::move(existingNames)) {
    AddPage(&m_selection);
    AddPage(&m_config);
    // Wizard mode: no tabs, no OK and no Apply; Back, Next or Finish, and
    // Cancel.
    RemoveApplyButton();
    Tabs()->tabBar()->hide();
    QPushButton* ok = SheetButton(1);
    auto* box = ok ? qobject_cast<QDialogButtonBox*>(ok->parentWidget()) : nullptr;
    if (ok) ok->hide();
    auto make = [&](int id, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        if (box) box->addButton(button, QDialogButtonBox::ActionRole);
        return button;
    };
    m_back = make(kBackButton, QStringLiteral("< Back"));
    m_next = make(kNextButton, QStringLiteral("Next >"));
    m_finish = make(kFinishButton, QStringLiteral("Finish"));
    connect(m_back, &QPushButton::clicked, this, [this] { Back(); });
    connect(m_next, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { Finish(); });
    SetWizardButtons(0);
}

void CReportTemplateSheet::SetTemplate(const ReportTemplateRecord& record) {
    m_selection.Load(record.infoId, record.softwarePackageId, record.timeframe);
    m_config.Load(record.templateName, record.scheduleType, record.startTime);
}

void CReportTemplateSheet::GetTemplate(ReportTemplateRecord& record) const {
    record.templateName = m_config.Name();
    record.infoId = m_selection.ChosenType().infoId;
    record.softwarePackageId = m_selection.ChosenType().softwarePackageId;
    record.startTime = m_config.StartTime();
    record.timeframe = m_selection.Timeframe();
    if (m_config.Scheduled()) {
        record.scheduleType = m_config.ScheduleChoice() + 1;
    } else {
        record.startTime = -1;
        record.scheduleType = 0;
    }
}

void CReportTemplateSheet::SetWizardButtons(int flags) {
    m_buttonFlags = flags;
    if (!m_back) return;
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

QPushButton* CReportTemplateSheet::WizardButton(int id) const {
    switch (id) {
    case kBackButton: return m_back;
    case kNextButton: return m_next;
    case kFinishButton: return m_finish;
    default: return SheetButton(id);
    }
}

void CReportTemplateSheet::showEvent(QShowEvent* event) {
    CMMCPropertySheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_selection.Initialise();
    m_config.Initialise();
    if (CSafePropertyPage* page = Page(ActiveIndex())) page->OnSetActive();
}

void CReportTemplateSheet::Back() {
    if (!(m_buttonFlags & kBack) || ActiveIndex() <= 0) return;
    SetActivePage(ActiveIndex() - 1);
}

void CReportTemplateSheet::Next() {
    if (!(m_buttonFlags & kNext) || ActiveIndex() + 1 >= PageCount()) return;
    SetActivePage(ActiveIndex() + 1);
}

void CReportTemplateSheet::Finish() {
    if (!(m_buttonFlags & kFinish)) return;
    if (CSafePropertyPage* page = Page(ActiveIndex()); page && !page->OnKillActive()) return;
    if (!m_config.OnWizardFinish()) return;
    done(kFinishButton);
}
