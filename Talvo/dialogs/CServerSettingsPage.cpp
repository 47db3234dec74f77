#include "CServerSettingsPage.h"

#include "CConsoleResources.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"

#include "corlibw/StringUtils.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>
#include <string>

CServerSettingsPage::CServerSettingsPage(int templateId, QWidget* parent)
    : CCfgPageBaseDlg(templateId, parent), m_layout(new QVBoxLayout(this)), m_form(new QFormLayout()) {
    setObjectName(QString::number(templateId));
    m_layout->addLayout(m_form);
}

std::wstring CServerSettingsPage::LoadResString(int id) { return CConsoleResources::Instance().LoadString(id); }

bool CServerSettingsPage::IsFlagSet(const std::wstring& value) { return EqualsNoCase(value, L"true"); }

int CServerSettingsPage::NumberOf(const std::wstring& text, int fallback) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return fallback;
    const long long value = std::stoll(text);
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

QCheckBox* CServerSettingsPage::AddCheckBox(int id, const QString& text) {
    auto* box = Named(new QCheckBox(text, this), id);
    m_form->addRow(box);
    return box;
}

void CServerSettingsPage::AddRow(const QString& label, QWidget* control) {
    auto* text = new QLabel(label, this);
    text->setBuddy(control);
    m_form->addRow(text, control);
}

void CServerSettingsPage::SetDependants(QCheckBox* box, std::vector<QWidget*> controls) {
    m_dependants.push_back({box, std::move(controls)});
    connect(box, &QCheckBox::clicked, this, [this] { ApplyDependants(); });
    ApplyDependants();
}

void CServerSettingsPage::ApplyDependants() {
    for (const Dependants& dependants : m_dependants)
        for (QWidget* control : dependants.controls) control->setEnabled(dependants.box->isChecked());
}

void CServerSettingsPage::ShowWarning(const std::wstring& text) {
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ROOT_NAME), MB_ICONWARNING);
}
