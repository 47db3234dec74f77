#include "CCfgUpdateDlg.h"

#include "ServerSettingsMessageIds.h"

#include "corlibw/StringUtils.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

const wchar_t* const kSection = L"server.general";
const wchar_t* const kDefaultMirrorKey = L"vek_default_gux";
const wchar_t* const kPackageSyncKey = L"gux_automatic_package_sync";

bool BeginsNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

CCfgUpdateDlg::CCfgUpdateDlg(QWidget* parent)
    : CServerSettingsPage(kTemplateId, parent), m_mirrors(Named(new QComboBox(this), 1268)), m_packageSync(nullptr) {
    AddRow(QStringLiteral("Default update mirror:"), m_mirrors);
    m_packageSync = AddCheckBox(1269, QStringLiteral("Synchronise the product packages with the update mirrors"));
}

int CCfgUpdateDlg::FindMirrorEntry(const std::vector<std::wstring>& entries, const std::wstring& name) {
    const size_t count = entries.size();
    for (size_t step = 1; step <= count; ++step) {
        const size_t index = step % count;
        if (!BeginsNoCase(entries[index], name)) continue;
        // The first entry found decides.
        if (entries[index].empty() || name.empty()) return -1;
        return entries[index].compare(0, name.size(), name) == 0 ? static_cast<int>(index) : -1;
    }
    return -1;
}

std::wstring CCfgUpdateDlg::MirrorName(const std::wstring& entry) {
    return entry.substr(0, entry.find_first_of(L" ("));
}

bool CCfgUpdateDlg::ReadData(CPluginConfigData& configuration) {
    m_mirrors->clear();
    std::vector<std::wstring> entries;
    TokenizeString(entries, ValueOf(configuration, L"guxtemp.section", L"gux_server_list"), L",", false, true);
    for (const std::wstring& entry : entries) m_mirrors->addItem(QString::fromStdWString(entry));
    const int found = FindMirrorEntry(entries, ValueOf(configuration, kSection, kDefaultMirrorKey));
    m_mirrors->setCurrentIndex(found);
    if (found < 0 && !entries.empty()) ShowWarning(LoadResString(MSG_SETTINGS_UNKNOWN_DEFAULT_MIRROR));
    m_packageSync->setChecked(IsFlagSet(ValueOf(configuration, kSection, kPackageSyncKey)));
    return true;
}

bool CCfgUpdateDlg::WriteData(CPluginConfigData& configuration) {
    if (!ValidateData()) return false;
    if (m_mirrors->currentIndex() >= 0)
        ValueOf(configuration, kSection, kDefaultMirrorKey) = MirrorName(m_mirrors->currentText().toStdWString());
    ValueOf(configuration, kSection, kPackageSyncKey) = FlagText(m_packageSync->isChecked());
    return true;
}
