#include "CAutoProductInstallConfigDlg.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "GroupDialogMessageIds.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Packages that are products with an installer and not static.
bool IsListed(const console::CSoftwarePackageInfo& package) { return package.withInstaller && !package.isStatic; }

}  // namespace

CAutoProductInstallConfigDlg::CAutoProductInstallConfigDlg(AutoProductInstallSettings& settings, bool noInherit,
                                                           std::vector<console::CSoftwarePackageInfo> packages,
                                                           QWidget* parent)
    : CMMCModalDialog(431, parent),
      m_settings(settings),
      m_selected(settings.products),
      m_noInherit(noInherit),
      m_packages(std::move(packages)) {
    setWindowTitle(QStringLiteral("Automatic product installation"));
    auto* layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(QStringLiteral("Install products automatically on the computers below this node"), this);
    m_enabled->setObjectName("457");
    m_inherit = new QCheckBox(QStringLiteral("Take the setting of the parent group"), this);
    m_inherit->setObjectName("458");
    m_third = new QCheckBox(QStringLiteral("Install the agent automatically as well"), this);
    m_third->setObjectName("459");
    m_products = new QListWidget(this);
    m_products->setObjectName("461");
    layout->addWidget(m_inherit);
    layout->addWidget(m_enabled);
    layout->addWidget(m_third);
    layout->addWidget(new QLabel(QStringLiteral("Products installed automatically:"), this));
    layout->addWidget(m_products, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoProductInstallConfigDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAutoProductInstallConfigDlg::reject);
    layout->addWidget(buttons);

    m_enabled->setChecked(settings.featureEnabled);
    m_inherit->setChecked(settings.inheritFromParent && !noInherit);
    m_third->setChecked(settings.automaticAgentInstall);
    connect(m_enabled, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    connect(m_inherit, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    UpdateEnabling();
    for (const console::CSoftwarePackageInfo& package : m_packages) {
        if (!IsListed(package)) continue;
        auto* item = new QListWidgetItem(Q(package.name), m_products);
        item->setData(Qt::UserRole, static_cast<qulonglong>(package.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool selected = std::find(m_selected.begin(), m_selected.end(), package.id) != m_selected.end();
        item->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
    if (noInherit) m_inherit->setEnabled(false);
}

void CAutoProductInstallConfigDlg::UpdateEnabling() {
    const bool own = !m_inherit->isChecked();
    m_enabled->setEnabled(own);
    m_third->setEnabled(own && m_enabled->isChecked());
    m_products->setEnabled(own && m_enabled->isChecked());
}

const console::CSoftwarePackageInfo* CAutoProductInstallConfigDlg::FindPackage(uint32_t id) const {
    for (const console::CSoftwarePackageInfo& package : m_packages)
        if (package.id == id) return &package;
    return nullptr;
}

void CAutoProductInstallConfigDlg::accept() {
    const bool enabled = m_enabled->isChecked();
    const bool inherit = m_inherit->isChecked();
    std::vector<uint32_t> checked;
    for (int row = 0; row < m_products->count(); ++row) {
        const QListWidgetItem* item = m_products->item(row);
        if (item->checkState() == Qt::Checked)
            checked.push_back(static_cast<uint32_t>(item->data(Qt::UserRole).toULongLong()));
    }
    const bool own = enabled && !inherit;
    if (own && checked.size() >= 2 &&
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_SEVERAL_PRODUCTS_QUESTION),
                       FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (own)
        for (uint32_t id : checked) {
            const console::CSoftwarePackageInfo* package = FindPackage(id);
            if (package && !IsListed(*package)) {
                // Nothing is written while the dialog stays open.
                ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_NOT_INSTALLABLE_AUTOMATICALLY, {package->name}),
                               FormatText(MSG_INVALID_INPUT_CAPTION), MB_OK | MB_ICONWARNING);
                return;
            }
        }
    m_settings.featureEnabled = enabled;
    m_settings.inheritFromParent = inherit;
    m_settings.automaticAgentInstall = m_third->isChecked();
    m_settings.automaticProductUninstallation = false;
    m_settings.products = checked;
    m_selected = checked;
    CMMCModalDialog::accept();
}
