#include "CConfigPropertySheetBase.h"

#include "ConfigSheetMessageIds.h"
#include "ConsoleMessages.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizeGrip>
#include <QTabWidget>

QRect ConfigSheetLayout::SaveOnlyButton() const {
    const int left = ok.x() - 10 - Pitch();
    const int right = ok.x() + ok.width() - Pitch();
    return {left, ok.y(), right - left, ok.height()};
}

QRect ConfigSheetLayout::DefaultsButton() const { return {ok.x() - 10 - 2 * Pitch(), ok.y(), ok.width(), ok.height()}; }

int ConfigSheetLayout::MinimumWidth() const {
    return 3 * tab.x() + (cancel.x() + cancel.width()) - DefaultsButton().x();
}

QRect ConfigSheetLayout::Grip(QSize client) {
    return {client.width() - kGripSize, client.height() - kGripSize, kGripSize, kGripSize};
}

CConfigPropertySheetBase::CConfigPropertySheetBase(int mode, const QString& caption, QWidget* parent, int firstPage,
                                                   bool resizable)
    : CMMCPropertySheet(caption, parent, firstPage), m_mode(mode), m_resizable(resizable) {
    // These sheets have no Apply button.
    RemoveApplyButton();
    if (resizable) setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

CConfigPropertySheetBase::~CConfigPropertySheetBase() = default;

QPushButton* CConfigPropertySheetBase::Button(int id) const {
    if (auto* own = findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly)) return own;
    // Before the sheet is laid out, OK and Cancel still sit in the button row.
    return SheetButton(id);
}

QRect CConfigPropertySheetBase::InSheet(const QWidget* widget) const {
    return {widget->mapTo(this, QPoint(0, 0)), widget->size()};
}

void CConfigPropertySheetBase::TakeOverButtons() {
    auto* row = findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (int id : {1, 2}) {
        QPushButton* button = SheetButton(id);
        if (!button || !row) continue;
        const QRect place = InSheet(button);
        row->removeButton(button);
        button->setParent(this);
        button->setGeometry(place);
        button->show();
        if (id == 1)
            connect(button, &QPushButton::clicked, this, &CConfigPropertySheetBase::accept);
        else
            connect(button, &QPushButton::clicked, this, &CConfigPropertySheetBase::reject);
    }
    if (row) row->hide();
    // From here on the sheet places its windows itself.
    delete layout();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void CConfigPropertySheetBase::showEvent(QShowEvent* event) {
    OnInitDialog();
    CMMCPropertySheet::showEvent(event);
}

bool CConfigPropertySheetBase::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    // The size the pages ask for, with the standard row of buttons.
    adjustSize();
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    m_naturalSize = size();
    PrepareLayout();
    TakeOverButtons();
    m_lastClientWidth = width();
    m_lastClientHeight = height();
    GrowBy(1, 1);

    QPushButton* ok = Button(1);
    QPushButton* cancel = Button(2);
    if (!ok || !cancel) return true;
    m_measured.tab = InSheet(Tabs());
    m_measured.ok = InSheet(ok);
    m_measured.cancel = InSheet(cancel);

    for (int id : {kSaveOnlyButtonId, kDefaultsButtonId})
        delete findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
    m_saveOnly = new QPushButton(QString::fromStdWString(FormatText(MSG_SHEET_SAVE_ONLY)), this);
    m_saveOnly->setObjectName(QString::number(kSaveOnlyButtonId));
    m_saveOnly->setGeometry(m_measured.SaveOnlyButton());
    m_defaults = new QPushButton(QString::fromStdWString(FormatText(MSG_SHEET_DEFAULTS)), this);
    m_defaults->setObjectName(QString::number(kDefaultsButtonId));
    m_defaults->setGeometry(m_measured.DefaultsButton());
    for (QPushButton* button : {m_saveOnly, m_defaults}) {
        button->setFont(font());
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(false);
        button->show();
    }
    connect(m_defaults, &QPushButton::clicked, this, [this] { LoadDefaults(); });
    connect(m_saveOnly, &QPushButton::clicked, this, [this] { SaveOnly(); });

    const bool configuration = m_mode == kConfiguration || m_mode == kConfigurationWithoutOk;
    if (configuration) ok->setText(QString::fromStdWString(FormatText(MSG_SHEET_OK_CONFIGURATION)));
    m_minimumWidth = m_measured.MinimumWidth();
    if (configuration) {
        QWidget::setTabOrder(m_defaults, m_saveOnly);
        QWidget::setTabOrder(m_saveOnly, ok);
        QWidget::setTabOrder(ok, cancel);
    }
    if (m_mode == kSetupWithoutOk || m_mode == kConfigurationWithoutOk) ok->setEnabled(false);
    if (m_resizable) {
        m_grip = new QSizeGrip(this);
        m_grip->setObjectName(QString::number(kGripId));
        m_grip->setGeometry(ConfigSheetLayout::Grip(size()));
        m_grip->raise();
        m_grip->show();
    }
    GrowBy(kGrowth, kGrowth);
    if (m_resizable)
        setMinimumSize(m_minimumWidth, ConfigSheetLayout::kMinimumHeight);
    else
        setFixedSize(size());
    return true;
}

void CConfigPropertySheetBase::GrowBy(int dx, int dy) {
    resize(width() + dx, height() + dy);
    // A hidden window hears of its new size only when shown; the layout
    // follows at once either way (a later size event then finds no change).
    ApplyLayout(size());
}

void CConfigPropertySheetBase::resizeEvent(QResizeEvent* event) {
    CMMCPropertySheet::resizeEvent(event);
    ApplyLayout(event->size());
}

void CConfigPropertySheetBase::ApplyLayout(QSize client) {
    if (client.width() == 0 || client.height() == 0 || !Tabs() || m_lastClientWidth == 0) return;
    const int dx = client.width() - m_lastClientWidth;
    const int dy = client.height() - m_lastClientHeight;
    if (dx == 0 && dy == 0) return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool buttonOrStatic =
            qobject_cast<QAbstractButton*>(child) || qobject_cast<QSizeGrip*>(child) || qobject_cast<QLabel*>(child);
        if (!buttonOrStatic) continue;
        child->setGeometry(ConfigSheetLayout::Moved(child->geometry(), dx, dy));
        child->show();
    }
    QTabWidget* tabs = Tabs();
    if (!(tabs->isHidden() && isVisible())) tabs->setGeometry(ConfigSheetLayout::Stretched(tabs->geometry(), dx, dy));
    m_lastClientWidth = client.width();
    m_lastClientHeight = client.height();
}

void CConfigPropertySheetBase::SaveOnly() {
    CSafePropertyPage* page = Page(ActiveIndex());
    const bool left = !page || page->OnKillActive();
    if (left && !m_pageRefused) done(kSaveOnlyButtonId);
}
