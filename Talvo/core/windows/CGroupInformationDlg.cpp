#include "CGroupInformationDlg.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

constexpr int kComputerCountId = 412;
constexpr int kOnlineCountId = 413;
constexpr int kProductListId = 414;
constexpr uint32_t kAgentSoftwareId = 3;

}  // namespace

CGroupInformationDlg::CGroupInformationDlg(const std::wstring& groupName, CGroupInformationManager& manager,
                                           const CGroupComputerInfoRecord& info,
                                           const CGroupInformationManager::PackageList& packages)
    : CMMCDialog(kTemplateId, nullptr), m_manager(manager), m_groupName(groupName) {
    setWindowTitle(Q(FormatText(MSG_GROUP_INFORMATION_TITLE, {groupName})));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* counts = new QFormLayout();
    m_computers = new QLabel(this);
    m_computers->setObjectName(QString::number(kComputerCountId));
    m_online = new QLabel(this);
    m_online->setObjectName(QString::number(kOnlineCountId));
    counts->addRow(Q(FormatText(MSG_GROUP_COMPUTER_COUNT)), m_computers);
    counts->addRow(Q(FormatText(MSG_GROUP_ONLINE_COUNT)), m_online);
    layout->addLayout(counts);

    m_products = new QTreeWidget(this);
    m_products->setObjectName(QString::number(kProductListId));
    m_products->setRootIsDecorated(false);
    m_products->setColumnCount(2);
    m_products->setHeaderLabels(
        {Q(FormatText(MSG_GROUP_PRODUCT_COLUMN)), Q(FormatText(MSG_GROUP_PRODUCT_COUNT_COLUMN))});
    m_products->header()->setStretchLastSection(false);
    // Each package but the agent's, every one inserted at the top.
    for (const auto& [id, name] : packages) {
        if (id == kAgentSoftwareId) continue;
        auto* row = new QTreeWidgetItem(QStringList{Q(name), QString()});
        row->setData(0, Qt::UserRole, static_cast<qulonglong>(id));
        m_products->insertTopLevelItem(0, row);
    }
    layout->addWidget(m_products, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(360, 320);
    SetInfo(info);
}

void CGroupInformationDlg::showEvent(QShowEvent* event) {
    CMMCDialog::showEvent(event);
    if (m_columnsSized) return;
    m_columnsSized = true;
    // Three quarters of the list's client width for the name, a quarter
    // for the count.
    const int width = m_products->viewport()->width();
    m_products->setColumnWidth(0, width * 3 / 4);
    m_products->setColumnWidth(1, width / 4);
}

void CGroupInformationDlg::SetInfo(const CGroupComputerInfoRecord& info) {
    m_info = info;
    m_computers->setText(QString::number(info.computerCount));
    m_online->setText(QString::number(info.onlineCount));
    for (int i = 0; i < m_products->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_products->topLevelItem(i);
        const auto id = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
        const auto found = info.products.find(id);
        row->setText(1, QString::number(found == info.products.end() ? 0 : found->second));
    }
}

void CGroupInformationDlg::SetUnknown() {
    m_computers->setText(Q(FormatText(MSG_NOT_KNOWN)));
    m_online->setText(Q(FormatText(MSG_NOT_KNOWN)));
}

void CGroupInformationDlg::TakeFocus() {
    show();
    raise();
    activateWindow();
}

void CGroupInformationDlg::done(int result) {
    CMMCDialog::done(result);
    // The manager destroys the window; not while it is inside its own
    // handler, but once the event loop is back.
    QPointer<CGroupInformationDlg> self(this);
    CGroupInformationManager* manager = &m_manager;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, manager] {
            if (self) manager->OnWindowClosed(self.data());
        },
        Qt::QueuedConnection);
}

void CGroupInformationDlg::Install() {
    CGroupInformationManager::SetWindowFactory(
        [](const std::wstring& name, CGroupInformationManager& manager, const CGroupComputerInfoRecord& info,
           const CGroupInformationManager::PackageList& packages) -> std::unique_ptr<IGroupInformationWindow> {
            auto window = std::make_unique<CGroupInformationDlg>(name, manager, info, packages);
            window->show();
            return window;
        });
}
