#include "CDynamicPropertySheet.h"

#include "CDynamicConfigDlg.h"
#include "CDynamicPropertyPage.h"
#include "WireEnums.h"

#include <algorithm>
#include <vector>

namespace {

bool HasVisibleParameter(const ConsoleConfigSection& section) {
    return std::any_of(section.parameters.begin(), section.parameters.end(),
                       [](const ConsoleConfigParameter& parameter) { return parameter.type != MP_HIDDEN; });
}

}  // namespace

CDynamicPropertySheet::CDynamicPropertySheet(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                                             const QString& caption, int mode, QWidget* parent, int firstPage)
    : CConfigPropertySheetBase(mode, caption, parent, firstPage, true), m_description(description), m_data(data) {
    for (const ConsoleConfigSection& section : m_description.sections) {
        if (m_pages.count(section.label) || !HasVisibleParameter(section)) continue;
        auto* page = new CDynamicPropertyPage(m_description, m_data, section.label);
        m_pages[section.label] = page;
        m_order.push_back(page);
        AddPage(page);
    }
}

CDynamicPropertySheet::~CDynamicPropertySheet() = default;

CDynamicPropertyPage* CDynamicPropertySheet::PageOf(const std::wstring& label) const {
    const auto found = m_pages.find(label);
    return found == m_pages.end() ? nullptr : found->second;
}

void CDynamicPropertySheet::LoadDefaults() {
    if (auto* page = dynamic_cast<CDynamicPropertyPage*>(Page(ActiveIndex()))) page->ResetToValues();
}

ConsoleNodeConfigRecord* CDynamicPropertySheet::GetConfigRecord() {
    std::vector<std::wstring> empty;
    for (const auto& [name, section] : m_data->ownTree.GetChildren())
        if (section->HasNoChildren()) empty.push_back(name);
    for (const std::wstring& name : empty) m_data->ownTree.RemoveChild(name);
    return m_data;
}

void CDynamicPropertySheet::PrepareLayout() {
    const auto* active = dynamic_cast<CDynamicPropertyPage*>(Page(ActiveIndex()));
    const QFont font = active && active->Hosted() ? active->Hosted()->font() : this->font();
    QSize extent(0, 0);
    for (const auto& [label, page] : m_pages) {
        if (!page->Hosted()) continue;
        const QSize measure = page->Hosted()->MeasureLabels(font);
        extent = extent.expandedTo(measure);
    }
    for (const auto& [label, page] : m_pages)
        if (page->Hosted()) page->Hosted()->SetLabelMeasure(extent);
}
