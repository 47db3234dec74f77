#include "GroupResources.h"

#include "CConsoleResources.h"
#include "ComputerGroupResources.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace group_commands;

// The entries of menu 152 with their status-bar texts.
struct Command {
    long id;
    const wchar_t* text;
    const wchar_t* status;
};

const Command kViewCommands[] = {
    {kErrorStatesViewCommand, L"Error states", L"Shows the error states of the group's computers\nError states"},
    {kServerTasksViewCommand, L"Server tasks", L"Shows the server tasks of the group\nServer tasks"},
    {kPendingOpsViewCommand, L"Pending operations",
     L"Shows the pending operations of the group's computers\nPending operations"},
    {kMembersViewCommand, L"Members", L"Lists the group's computers and groups\nMembers"},
    {kImportViewCommand, L"Import tasks", L"Shows the server's import tasks\nImport tasks"},
};

const Command kNewCommands[] = {
    {kNewGroup, L"New group...", L"Creates a group below this group"},
    {kInsertComputer, L"New computer...", L"Adds a computer to this group"},
    {kVirtualGroup, L"New virtual group...", L"Creates a group whose members a filter chooses"},
};

const Command kTaskCommands[] = {
    {kSearch, L"Find computer...", L"Finds a computer or group below this group"},
    {kIpFilter, L"IP filter...", L"Sets the addresses whose computers join this group"},
};

const Command kShared[] = {
    {189, L"Reset error states", L"Clears the error states of the products on the selected nodes"},
    {32975, L"Contact the server now", L"Asks agents in pull mode to contact the server at once"},
    {32905, L"Node permissions...", L"Shows and changes the users' permissions on the node"},
    {32982, L"Automatic product installation...",
     L"Chooses the products that are installed on the node's computers by themselves"},
    {32858, L"New report...", L"Creates a report template for the node"},
};

// The computer's view buttons (their entries are in the computer's menu).
const Command kComputerButtons[] = {
    {32916, L"Product status", L"Shows the status of the computer's products\nProduct status"},
    {32852, L"Product information", L"Shows the versions of the computer's products\nProduct information"},
    {32909, L"Error states", L"Shows the error states of the computer\nError states"},
    {32797, L"Events", L"Shows the events of the computer\nEvents"},
    {32816, L"Server tasks", L"Shows the server tasks of the computer\nServer tasks"},
    {32885, L"Pending operations", L"Shows the pending operations of the computer\nPending operations"},
};

MenuResource GroupMenu() {
    std::vector<MenuResourceEntry> top;
    for (const Command& command : kShared) top.push_back(MenuResourceEntry::Item(command.id, command.text));
    top.push_back(MenuResourceEntry::Separator());
    top.push_back(MenuResourceEntry::Item(kNodeVerbPlaceholderId, kMenuPlaceholderText));
    top.push_back(MenuResourceEntry::Item(kImportPlaceholder, kMenuPlaceholderText));
    std::vector<MenuResourceEntry> added;
    for (const Command& command : kNewCommands) added.push_back(MenuResourceEntry::Item(command.id, command.text));
    std::vector<MenuResourceEntry> tasks;
    for (const Command& command : kTaskCommands) tasks.push_back(MenuResourceEntry::Item(command.id, command.text));
    std::vector<MenuResourceEntry> views;
    for (const Command& command : kViewCommands) views.push_back(MenuResourceEntry::Item(command.id, command.text));
    MenuResource menu;
    menu.topLevel.push_back(MenuResourceEntry::Popup(0, L"Top", std::move(top)));
    menu.topLevel.push_back(MenuResourceEntry::Popup(1, L"New", std::move(added)));
    menu.topLevel.push_back(MenuResourceEntry::Popup(2, L"Task", std::move(tasks)));
    menu.topLevel.push_back(MenuResourceEntry::Popup(3, L"View", std::move(views)));
    return menu;
}

// One 16x16 image drawn on the transparent colour.
using Painter = std::function<bool(int x, int y)>;
constexpr uint32_t kTransparent = 0xC0C0C0;  // RGB(192, 192, 192)

struct Glyph {
    uint32_t colour;
    Painter paint;
};

bool Frame(int x, int y) { return x >= 2 && x <= 13 && y >= 2 && y <= 13 && (x == 2 || x == 13 || y == 2 || y == 13); }

Glyph GlyphOf(long command) {
    switch (command) {
    case kErrorStatesViewCommand:
    case 32909:  // a warning sign
        return {RGB(200, 30, 30), [](int x, int y) {
                    const int half = (y - 2) / 2;
                    return y >= 2 && y <= 13 && x >= 7 - half && x <= 8 + half && !(x >= 7 && x <= 8 && y == 11);
                }};
    case kServerTasksViewCommand:
    case 32816:  // a clock
        return {RGB(30, 90, 200), [](int x, int y) {
                    const int dx = x - 8, dy = y - 8, d = dx * dx + dy * dy;
                    return (d >= 25 && d <= 42) || (x == 8 && y >= 4 && y <= 8) || (y == 8 && x >= 8 && x <= 11);
                }};
    case kPendingOpsViewCommand:
    case 32885:  // an hourglass
        return {RGB(200, 140, 20), [](int x, int y) {
                    const int w = y < 8 ? 7 - y : y - 8;
                    return y >= 2 && y <= 13 && (y == 2 || y == 13 || std::abs(x - 8) <= w);
                }};
    case kMembersViewCommand:  // a list
        return {RGB(40, 40, 40), [](int x, int y) { return x >= 2 && x <= 13 && (y == 3 || y == 7 || y == 11); }};
    case kImportViewCommand:  // an arrow into a box
        return {RGB(30, 140, 60), [](int x, int y) {
                    return Frame(x, y) || (x == 8 && y >= 4 && y <= 10) || (y - x == 2 && y >= 8 && y <= 10) ||
                           (x + y == 18 && y >= 8 && y <= 10);
                }};
    case 32916:  // a check mark
        return {RGB(30, 140, 60),
                [](int x, int y) { return (x - y == -6 && x >= 3 && x <= 6) || (x + y == 16 && x >= 6); }};
    case 32852:  // an information sign
        return {RGB(30, 90, 200),
                [](int x, int y) { return x >= 7 && x <= 8 && ((y >= 2 && y <= 3) || (y >= 6 && y <= 13)); }};
    case 32797:  // a note
        return {RGB(120, 60, 160), [](int x, int y) {
                    return Frame(x, y) || (y == 6 && x >= 4 && x <= 11) || (y == 9 && x >= 4 && x <= 9);
                }};
    default: return {RGB(0, 0, 0), [](int x, int y) { return Frame(x, y); }};
    }
}

ToolbarResource Toolbar(std::vector<int32_t> commands) {
    ToolbarResource toolbar;
    toolbar.commands = std::move(commands);
    int images = 0;
    for (int32_t command : toolbar.commands)
        if (command != 0) ++images;
    toolbar.bitmap.width = 16 * images;
    toolbar.bitmap.height = 16;
    toolbar.bitmap.pixels.assign(static_cast<size_t>(toolbar.bitmap.width) * 16, kTransparent);
    int image = 0;
    for (int32_t command : toolbar.commands) {
        if (command == 0) continue;
        const Glyph glyph = GlyphOf(command);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (glyph.paint(x, y))
                    toolbar.bitmap.pixels[static_cast<size_t>(y) * toolbar.bitmap.width + image * 16 + x] =
                        glyph.colour;
        ++image;
    }
    return toolbar;
}

}  // namespace

void RegisterGroupResources() {
    static const bool registered = [] {
        // The computers' menu first: its registration also brings a group
        // menu of the shared commands, which this one replaces.
        RegisterComputerGroupResources();
        CConsoleResources& resources = CConsoleResources::Instance();
        resources.SetMenu(152, GroupMenu());
        auto strings = [&](const Command* begin, const Command* end) {
            for (const Command* command = begin; command != end; ++command)
                resources.SetString(static_cast<int>(command->id), command->status);
        };
        strings(std::begin(kViewCommands), std::end(kViewCommands));
        strings(std::begin(kNewCommands), std::end(kNewCommands));
        strings(std::begin(kTaskCommands), std::end(kTaskCommands));
        strings(std::begin(kComputerButtons), std::end(kComputerButtons));
        resources.SetToolbar(452, Toolbar({32916, 32852, 32909, 32797, 32816, 32885}));
        resources.SetToolbar(453, Toolbar({kMembersViewCommand, kErrorStatesViewCommand, kServerTasksViewCommand,
                                           kPendingOpsViewCommand}));
        resources.SetToolbar(510, Toolbar({kMembersViewCommand, kErrorStatesViewCommand, kServerTasksViewCommand,
                                           kPendingOpsViewCommand, kImportViewCommand}));
        return true;
    }();
    (void)registered;
}
