#pragma once
// The dialogs that the event nodes open. The dialog library sets them when
// the snap-in starts; a command whose dialog is not set says so and changes
// nothing.

#include <functional>
#include <string>

class IConsole2;

struct EventDialogs {
    // The text filter of the event list, edited in place; true on OK.
    std::function<bool(std::wstring& filterText)> filterText;
    // The details of the event at that index of the console's result list
    // (-1: not found), with the list's last index; runs modally.
    std::function<void(IConsole2* console, int index, int lastIndex)> eventDetails;
};

void SetEventDialogs(EventDialogs dialogs);
const EventDialogs& GetEventDialogs();
