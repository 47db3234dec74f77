/*
 * Hosts configuration pages in a dialog. SetDlgPageInfoArray builds the tree and the page stack
 * from the list, setConfiguration merges the data and has the pages read it, and OK has them
 * validate and write it. The list has to be set before setConfiguration, else the pages stay
 * unfilled until InitDialog runs again. Each tree item carries the pointer of its list entry,
 * which is how a selection finds its page.
 */
#include "CfgPageKit/CSettingsMainDlg.h"

#include "CfgPageKit/CCfgPageBaseDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

extern "C" void InitCfgPageKit() {}

CSettingsMainDlg::CSettingsMainDlg(void*, bool modal, int, QWidget* parent) : QDialog(parent) {
    setModal(modal);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setObjectName("pages");
    m_pages = new QStackedWidget(this);
    body->addWidget(m_tree);
    body->addWidget(m_pages, 1);
    layout->addLayout(body);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The object names equal the results of DoModal, 1 for OK and 2 for Cancel, and make the
    // buttons easy to find with findChild.
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsMainDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsMainDlg::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        auto* entry = reinterpret_cast<PKvCDlgPageInfo>(item->data(0, Qt::UserRole).value<quintptr>());
        // A group entry has no page, so selecting it leaves the last page showing.
        if (entry && entry->page) m_pages->setCurrentWidget(entry->page);
    });
}

CSettingsMainDlg::~CSettingsMainDlg() {
    // The pages are children of the stack and go with it.
    if (m_list) m_list->ReleasePages();
}

void CSettingsMainDlg::SetTitle(const std::wstring& title) { setWindowTitle(QString::fromStdWString(title)); }

void CSettingsMainDlg::SetDlgPageInfoArray(std::unique_ptr<CDlgPageInfoArray> list) {
    m_list = std::move(list);
    m_tree->clear();
    std::map<PKvCDlgPageInfo, QTreeWidgetItem*> items;
    for (size_t i = 0; m_list && i < m_list->GetSize(); ++i) {
        PKvCDlgPageInfo entry = m_list->GetAt(i);
        // A parent has to stand earlier in the list than its children; an entry whose parent has
        // no item yet lands at the top level.
        QTreeWidgetItem* parent = entry->parent && items.count(entry->parent) ? items[entry->parent] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdWString(entry->title));
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
        items[entry] = item;
        // The stack becomes the Qt parent of the page and so deletes it.
        if (entry->page) m_pages->addWidget(entry->page);
    }
    m_tree->expandAll();
    // Making the first item current fires the handler set in the constructor, which shows that
    // entry's page.
    if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void CSettingsMainDlg::setConfiguration(const CPluginConfigData& base, const CPluginConfigData& own) {
    m_data = base;
    // Own values win key by key: a base interval of 7200 with an own interval of 3600 gives 3600,
    // while base keys that own lacks remain.
    for (const auto& [section, values] : own)
        for (const auto& [key, value] : values) m_data[section][key] = value;
    InitDialog();
}

bool CSettingsMainDlg::getConfiguration(CPluginConfigData& out) const {
    // Until OnOK has succeeded once, out is left untouched.
    if (!m_stored) return false;
    out = m_data;
    return true;
}

bool CSettingsMainDlg::Create(QWidget* parent) {
    // Qt::Widget takes away the window flag of the dialog, so it appears inside the parent.
    setParent(parent, Qt::Widget);
    InitDialog();
    return true;
}

void CSettingsMainDlg::InitDialog() {
    for (size_t i = 0; m_list && i < m_list->GetSize(); ++i)
        if (CCfgPageBaseDlg* page = m_list->GetAt(i)->page) page->ReadData(m_data);
}

void CSettingsMainDlg::CorrectPosSize() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

bool CSettingsMainDlg::OnOK() {
    // Pages write into a copy: when the second page fails, what the first one wrote is dropped and
    // m_data keeps its old values.
    CPluginConfigData stored = m_data;
    for (size_t i = 0; m_list && i < m_list->GetSize(); ++i) {
        CCfgPageBaseDlg* page = m_list->GetAt(i)->page;
        if (!page) continue;
        // A page that fails its validation is not asked to write.
        if (!page->ValidateData() || !page->WriteData(stored)) {
            m_pages->setCurrentWidget(page);
            return false;
        }
    }
    m_data = stored;
    m_stored = true;
    return true;
}

void CSettingsMainDlg::accept() {
    if (OnOK()) QDialog::accept();
}

int CSettingsMainDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
