#include "EventResources.h"

#include "CConsoleResources.h"

#include <utility>
#include <vector>

namespace {

struct Command {
    long id;
    const wchar_t* text;
    const wchar_t* status;
};

const Command kFilters[] = {
    {32795, L"All events", L"Shows every event"},
    {32806, L"Critical events", L"Shows the critical events only"},
    {32807, L"Errors", L"Shows the errors only"},
    {32808, L"Warnings", L"Shows the warnings only"},
    {32809, L"Information", L"Shows the information events only"},
    {32973, L"Security events", L"Shows the security events only"},
    {32792, L"Filter by text...", L"Shows the events that contain a text"},
};
const Command kRemoveAll = {32876, L"Remove all events", L"Removes every event from the event manager"};
const Command kProducts = {32812, L"By product", L"Shows the events of one product"};
const Command kGotoComputer = {33002, L"Go to computer", L"Selects the computer that reported the event"};

}  // namespace

void RegisterEventResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        std::vector<MenuResourceEntry> top;
        for (const Command& command : kFilters) top.push_back(MenuResourceEntry::Item(command.id, command.text));
        top.push_back(
            MenuResourceEntry::Popup(0, kProducts.text, {MenuResourceEntry::Item(kProducts.id, kMenuPlaceholderText)}));
        top.push_back(MenuResourceEntry::Separator());
        top.push_back(MenuResourceEntry::Item(kRemoveAll.id, kRemoveAll.text));
        MenuResource events;
        events.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", std::move(top)));
        resources.SetMenu(323, std::move(events));

        MenuResource event;
        event.topLevel.push_back(
            MenuResourceEntry::Popup(0, L"Top", {MenuResourceEntry::Item(kGotoComputer.id, kGotoComputer.text)}));
        resources.SetMenu(518, std::move(event));

        for (const Command& command : kFilters) resources.SetString(static_cast<int>(command.id), command.status);
        for (const Command* command : {&kRemoveAll, &kProducts, &kGotoComputer})
            resources.SetString(static_cast<int>(command->id), command->status);
        return true;
    }();
    (void)registered;
}
