/*
 * Gives a configuration page its neutral behaviour: reading, storing and validating succeed
 * without touching the data, so a derived page overrides just what it needs. Value leads into the
 * page's section of the configuration, and the four unit conversions share Scale, which rewrites a
 * number text in place.
 */
#include "CfgPageKit/CCfgPageBaseDlg.h"

#include <cwchar>

namespace {

// Divides or multiplies a number text in place.
void Scale(std::wstring& text, long long factor, bool divide) {
    if (text.empty()) return;
    wchar_t* end = nullptr;
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    // wcstoll stops at the first character that is no digit, so "12h" fails here and stays as it
    // is.
    if (!end || *end != L'\0') return;
    // Integer division drops the rest: 7199 seconds become 1 hour, and converting back gives 3600.
    text = std::to_wstring(divide ? value / factor : value * factor);
}

}  // namespace

CCfgPageBaseDlg::CCfgPageBaseDlg(int templateId, QWidget* parent) : QWidget(parent), m_templateId(templateId) {
    setObjectName(QString::number(templateId));
}

CCfgPageBaseDlg::~CCfgPageBaseDlg() = default;

bool CCfgPageBaseDlg::WriteData(CPluginConfigData&) { return true; }
bool CCfgPageBaseDlg::ReadData(CPluginConfigData&) { return true; }
bool CCfgPageBaseDlg::ValidateData() { return true; }

void CCfgPageBaseDlg::EnDisableChilds(bool enable) {
    // Deeper widgets need no call, as Qt disables a widget's descendants along with it.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setEnabled(enable);
}

std::wstring CCfgPageBaseDlg::LoadResString(int id) { return std::to_wstring(id); }

void CCfgPageBaseDlg::SetPageIcon(int) {}

std::wstring& CCfgPageBaseDlg::Value(CPluginConfigData& configuration, const std::wstring& key) {
    // Uses the section name set at the time of the call, so SetDataSectionName has to come first.
    return configuration[m_section][key];
}

void CCfgPageBaseDlg::SecondsToHours(std::wstring& text) { Scale(text, 3600, true); }
void CCfgPageBaseDlg::HoursToSeconds(std::wstring& text) { Scale(text, 3600, false); }
void CCfgPageBaseDlg::SecondsToDays(std::wstring& text) { Scale(text, 86400, true); }
void CCfgPageBaseDlg::DaysToSeconds(std::wstring& text) { Scale(text, 86400, false); }
