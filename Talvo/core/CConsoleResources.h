#pragma once
// The console's resource module: menus (top-level popups 0-3 stand for the
// top, new, task and view insertion points), toolbars (a 16x16 bitmap strip
// and one command id per button, 0 a separator) and the string table (the
// status-bar text of a command id; "text\ntooltip" for toolbar buttons).
// Nodes register their menus and toolbars under the ids they use; a string
// that the table lacks is taken from the message catalogue.

#include "mmc/MmcTypes.h"

#include <map>
#include <string>
#include <vector>

struct MenuResourceEntry {
    enum class Kind { String, Separator, Popup, Other };
    Kind kind = Kind::String;
    long commandId = 0;
    std::wstring text;
    long flags = MF_STRING;
    std::vector<MenuResourceEntry> children;  // the submenu of a popup

    static MenuResourceEntry Item(long id, std::wstring text, long flags = MF_STRING) {
        return {Kind::String, id, std::move(text), flags, {}};
    }
    static MenuResourceEntry Separator() { return {Kind::Separator, 0, {}, MF_SEPARATOR, {}}; }
    static MenuResourceEntry Popup(long id, std::wstring text, std::vector<MenuResourceEntry> children) {
        return {Kind::Popup, id, std::move(text), MF_POPUP, std::move(children)};
    }
};

// The text of a placeholder entry: the node adds its own entries there.
inline constexpr const wchar_t* kMenuPlaceholderText = L"MENU_PLACEHOLDER";

struct MenuResource {
    std::vector<MenuResourceEntry> topLevel;  // entries that are not popups count as missing popups
};

struct ToolbarResource {
    MmcBitmap bitmap;               // 16 pixels high, one 16x16 image per button
    std::vector<int32_t> commands;  // 0: separator
};

class CConsoleResources {
public:
    static CConsoleResources& Instance();

    void SetMenu(int id, MenuResource menu) { m_menus[id] = std::move(menu); }
    const MenuResource* FindMenu(int id) const;
    void SetToolbar(int id, ToolbarResource toolbar) { m_toolbars[id] = std::move(toolbar); }
    const ToolbarResource* FindToolbar(int id) const;
    // An icon: its pixels as COLORREF, RGB(192, 192, 192) transparent.
    void SetIcon(int id, MmcBitmap icon) { m_icons[id] = std::move(icon); }
    const MmcBitmap* FindIcon(int id) const;
    void SetString(int id, std::wstring text) { m_strings[id] = std::move(text); }
    // The string of the id cut to maxChars characters; empty when neither
    // the table nor the catalogue has it.
    std::wstring LoadString(int id, size_t maxChars = 255) const;
    void Remove(int id);

private:
    std::map<int, MenuResource> m_menus;
    std::map<int, ToolbarResource> m_toolbars;
    std::map<int, MmcBitmap> m_icons;
    std::map<int, std::wstring> m_strings;
};
