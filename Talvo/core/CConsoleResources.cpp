#include "CConsoleResources.h"

#include "ConsoleMessages.h"

CConsoleResources& CConsoleResources::Instance() {
    static CConsoleResources resources;
    return resources;
}

const MenuResource* CConsoleResources::FindMenu(int id) const {
    const auto found = m_menus.find(id);
    return found == m_menus.end() ? nullptr : &found->second;
}

const ToolbarResource* CConsoleResources::FindToolbar(int id) const {
    const auto found = m_toolbars.find(id);
    return found == m_toolbars.end() ? nullptr : &found->second;
}

const MmcBitmap* CConsoleResources::FindIcon(int id) const {
    const auto found = m_icons.find(id);
    return found == m_icons.end() ? nullptr : &found->second;
}

std::wstring CConsoleResources::LoadString(int id, size_t maxChars) const {
    const auto found = m_strings.find(id);
    std::wstring text = found != m_strings.end() ? found->second : FormatText(static_cast<uint32_t>(id));
    if (text.size() > maxChars) text.resize(maxChars);
    return text;
}

void CConsoleResources::Remove(int id) {
    m_menus.erase(id);
    m_toolbars.erase(id);
    m_icons.erase(id);
    m_strings.erase(id);
}
