#include "CDynamicPropertyPage.h"

#include "CConfigPropertySheetBase.h"
#include "CDynamicConfigDlg.h"

#include <QResizeEvent>
#include <QShowEvent>

CDynamicPropertyPage::CDynamicPropertyPage(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                                           const std::wstring& name)
    : CSafePropertyPage(kTemplateId, 0), m_name(name), m_description(description), m_data(data) {
    setWindowTitle(QString::fromStdWString(name.substr(0, kTitleLength)));
    if (description.sections.empty()) return;
    m_own.name = description.name;
    m_own.flags = description.flags;
    for (const ConsoleConfigSection& section : description.sections)
        if (section.label == name) m_own.sections.push_back(section);
    m_hosted = new CDynamicConfigDlg(m_own, data, this);
    m_hosted->SetBackgroundFromFirstPaint();
    m_hosted->hide();
}

CDynamicPropertyPage::~CDynamicPropertyPage() = default;

bool CDynamicPropertyPage::OnInitDialog() {
    if (m_initialised || !m_hosted) return true;
    m_initialised = true;
    SetModified(true);
    m_hosted->setGeometry(rect());
    const bool loaded = m_hosted->OnInitDialog();
    m_hosted->setGeometry(rect());
    m_hosted->show();
    return loaded;
}

void CDynamicPropertyPage::showEvent(QShowEvent* event) {
    CSafePropertyPage::showEvent(event);
    OnInitDialog();
}

void CDynamicPropertyPage::resizeEvent(QResizeEvent* event) {
    CSafePropertyPage::resizeEvent(event);
    if (m_initialised && m_hosted) m_hosted->setGeometry(rect());
}

bool CDynamicPropertyPage::OnKillActive() {
    // A page never set up holds what the record held.
    if (!m_hosted || !m_initialised) return true;
    auto* sheet = dynamic_cast<CConfigPropertySheetBase*>(Sheet());
    const auto refuse = [sheet] {
        if (sheet) sheet->SetPageRefused(true);
        return false;
    };
    if (!m_hosted->StoreValues()) return refuse();
    if (!m_hosted->SaveData()) return refuse();
    if (sheet) sheet->SetPageRefused(false);
    return true;
}

int CDynamicPropertyPage::ResetToValues() { return m_hosted ? m_hosted->ResetToValues() : -1; }
