#include "ComputerGroupResources.h"

#include "CConsoleResources.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The shared commands; the first id is the group's, the second the computer's.
struct SharedCommand {
    long groupId;
    long computerId;
    const wchar_t* text;
    const wchar_t* status;
};

const SharedCommand kShared[] = {
    {189, 188, L"Reset error states", L"Clears the error states of the products on the selected nodes"},
    {32975, 32975, L"Contact the server now", L"Asks agents in pull mode to contact the server at once"},
    {32905, 32906, L"Node permissions...", L"Shows and changes the users' permissions on the node"},
    {32982, 32983, L"Automatic product installation...",
     L"Chooses the products that are installed on the node's computers by themselves"},
    {32858, 32858, L"New report...", L"Creates a report template for the node"},
};

MenuResource MenuOf(bool group) {
    std::vector<MenuResourceEntry> top;
    for (const SharedCommand& command : kShared)
        top.push_back(MenuResourceEntry::Item(group ? command.groupId : command.computerId, command.text));
    top.push_back(MenuResourceEntry::Separator());
    top.push_back(MenuResourceEntry::Item(kNodeVerbPlaceholderId, kMenuPlaceholderText));
    MenuResource menu;
    menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", std::move(top)));
    return menu;
}

}  // namespace

void RegisterComputerGroupResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        resources.SetMenu(152, MenuOf(true));
        resources.SetMenu(161, MenuOf(false));
        for (const SharedCommand& command : kShared) {
            resources.SetString(static_cast<int>(command.groupId), command.status);
            resources.SetString(static_cast<int>(command.computerId), command.status);
        }
        return true;
    }();
    (void)registered;
}
