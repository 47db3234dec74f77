/*
 * Stores context menu 197, one popup with three items, in the shared console resources.
 */
#include "ConfigTreeResources.h"

#include "CConsoleResources.h"

void RegisterConfigTreeResources() {
    // The initializer of this static runs once per process, so the menu is stored on the first
    // call and later calls change nothing.
    static const bool registered = [] {
        MenuResource menu;
        menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Value",
                                                         {MenuResourceEntry::Item(201, L"Mark as set on this node"),
                                                          MenuResourceEntry::Item(202, L"Reset to the inherited value"),
                                                          MenuResourceEntry::Item(207, L"Reset to the shown value")}));
        CConsoleResources::Instance().SetMenu(197, std::move(menu));
        return true;
    }();
    (void)registered;
}
