/*
 * Enters two menus of one command each, and the text for each command id, into the console's
 * shared resources; the static initializer makes later calls do nothing.
 */
#include "StateListResources.h"

#include "CConsoleResources.h"

#include <utility>
#include <vector>

namespace {

MenuResource MenuOf(long command, const wchar_t* text) {
    MenuResource menu;
    // The command sits inside a popup with id 0, not at the top level itself.
    menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", {MenuResourceEntry::Item(command, text)}));
    return menu;
}

}  // namespace

void RegisterStateListResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        resources.SetMenu(435, MenuOf(32910, L"Show log file..."));
        resources.SetString(32910, L"Shows the product's log files on the computer");
        resources.SetMenu(388, MenuOf(32880, L"Browse all domains"));
        resources.SetString(32880, L"Browses every domain of the network instead of the server's own");
        return true;
    }();
    (void)registered;
}
