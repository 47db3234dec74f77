#include "CGuiPluginPropertySheet.h"

#include "ConsoleMessages.h"
#include "PluginHostMessageIds.h"

#include "DataTypes/CConfigTree.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTabWidget>

namespace {

CPluginConfigData MapOf(const CConfigTree* tree) {
    CPluginConfigData map;
    if (tree) tree->SaveToSectionMap(map);
    return map;
}

// The page that gives the sheet its tab; the plug-in's widget lies over it.
class CPlaceholderPage : public CSafePropertyPage {
public:
    CPlaceholderPage() : CSafePropertyPage(0, 0) { setWindowTitle(QStringLiteral("Test")); }
};

}  // namespace

CGuiPluginPropertySheet::CGuiPluginPropertySheet(QWidget* dialog, CGuiPluginCallbacks* callbacks,
                                                 const CConfigTree* defaultTree, const CConfigTree* inheritedTree,
                                                 CConfigTree* ownTree, const QString& caption, int mode,
                                                 const GuiPluginDialogInfo& info, bool disableDefaults, QWidget* parent)
    : CMMCPropertySheet(caption, parent),
      m_pluginWindow(dialog),
      m_callbacks(callbacks),
      m_defaultTree(defaultTree),
      m_inheritedTree(inheritedTree),
      m_ownTree(ownTree),
      m_info(info) {
    RemoveApplyButton();
    auto* buttons = findChild<QDialogButtonBox*>();
    auto* defaults = new QPushButton(QString::fromStdWString(FormatText(MSG_SHEET_DEFAULTS)), this);
    defaults->setObjectName(QString::number(kDefaultsButtonId));
    auto* saveOnly = new QPushButton(QString::fromStdWString(FormatText(MSG_SHEET_SAVE_ONLY)), this);
    saveOnly->setObjectName(QString::number(kSaveOnlyButtonId));
    buttons->addButton(defaults, QDialogButtonBox::ResetRole);
    buttons->addButton(saveOnly, QDialogButtonBox::ActionRole);
    connect(defaults, &QPushButton::clicked, this, [this] { LoadDefaults(); });
    connect(saveOnly, &QPushButton::clicked, this, [this] { SaveOnly(); });
    if (QPushButton* ok = SheetButton(1)) {
        if (mode == kConfiguration || mode == kConfigurationWithoutOk)
            ok->setText(QString::fromStdWString(FormatText(MSG_SHEET_SEND)));
        ok->setEnabled(mode != kSetupWithoutOk && mode != kConfigurationWithoutOk);
    }
    if (m_info.ShowDefaultsCheck) {
        // Out of the row (which would show it again), kept hidden.
        buttons->removeButton(defaults);
        defaults->setParent(this);
        defaults->hide();
        m_defaultsCheck = new QCheckBox(QString::fromStdWString(FormatText(MSG_PLUGIN_DEFAULTS_CHECK)), this);
        m_defaultsCheck->setObjectName(QString::number(kDefaultsCheckId));
        buttons->addButton(m_defaultsCheck, QDialogButtonBox::ResetRole);
        if (disableDefaults) {
            m_defaultsCheck->setChecked(true);
            m_defaultsCheck->setEnabled(false);
        } else {
            m_defaultsCheck->setChecked(MapOf(m_ownTree).empty());
        }
        connect(m_defaultsCheck, &QCheckBox::clicked, this, [this] { OnDefaultsCheckClicked(); });
    }

    AddPage(new CPlaceholderPage());
    if (m_pluginWindow) {
        m_pluginWindow->hide();
        m_pluginWindow->setParent(this);
    }
    if (m_info.Resizable) {
        auto* grip = new QSizeGrip(this);
        grip->setObjectName(QStringLiteral("32767"));
        if (m_info.width != 0) setMinimumSize(m_info.width, m_info.height);
    }
}

void CGuiPluginPropertySheet::showEvent(QShowEvent* event) {
    CMMCPropertySheet::showEvent(event);
    if (m_initialised) return;
    m_initialised = true;
    // The page area is known once the sheet is laid out for its first show.
    if (m_pluginWindow) {
        const QSize plugin = m_pluginWindow->size();
        resize(FittedSheetSize(size(), PageArea().size(), plugin));
        m_pluginWindow->setGeometry(QRect(PageArea().topLeft(), plugin));
        m_pluginWindow->show();
        m_pluginWindow->raise();
    }
    if (QWidget* page = Tabs()->currentWidget()) page->hide();
    if (!m_info.Resizable) setFixedSize(size());
    m_lastSize = size();
}

CGuiPluginPropertySheet::~CGuiPluginPropertySheet() {
    // Handed back to the plug-in, which deletes it.
    if (m_pluginWindow) {
        m_pluginWindow->hide();
        m_pluginWindow->setParent(nullptr);
    }
}

QSize CGuiPluginPropertySheet::FittedSheetSize(const QSize& sheet, const QSize& pageArea, const QSize& plugin) {
    return sheet + (plugin - pageArea);
}

QRect CGuiPluginPropertySheet::PageArea() const {
    QTabWidget* tabs = Tabs();
    QWidget* page = tabs->currentWidget();
    if (!page) return {};
    // The page lies in the tab control's page stack, below the tab bar.
    return {page->mapTo(this, QPoint(0, 0)), page->size()};
}

void CGuiPluginPropertySheet::resizeEvent(QResizeEvent* event) {
    CMMCPropertySheet::resizeEvent(event);
    const QSize change = event->size() - m_lastSize;
    m_lastSize = event->size();
    if (!m_initialised || !m_pluginWindow || change.isNull()) return;
    // The right and bottom edges follow the sheet.
    m_pluginWindow->setGeometry(m_pluginWindow->geometry().adjusted(0, 0, change.width(), change.height()));
}

void CGuiPluginPropertySheet::LoadDefaults() {
    if (m_callbacks) m_callbacks->setConfiguration(MapOf(m_defaultTree), {});
}

void CGuiPluginPropertySheet::OnDefaultsCheckClicked() {
    if (!m_callbacks || !m_defaultsCheck) return;
    if (m_defaultsCheck->isChecked())
        m_callbacks->setConfiguration(MapOf(m_defaultTree), {});
    else
        m_callbacks->setConfiguration(MapOf(m_inheritedTree), MapOf(m_ownTree));
}

bool CGuiPluginPropertySheet::StoreConfiguration() {
    CPluginConfigData map;
    if (!m_callbacks || !m_callbacks->getConfiguration(map)) return false;
    if (m_ownTree) m_ownTree->LoadFromSectionMap(map);
    return true;
}

void CGuiPluginPropertySheet::SaveOnly() {
    if (StoreConfiguration()) done(kSaveOnlyButtonId);
}

void CGuiPluginPropertySheet::SaveAndSend() {
    if (StoreConfiguration()) done(1);
}
