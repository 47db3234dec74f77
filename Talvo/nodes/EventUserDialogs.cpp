#include "EventUserDialogs.h"

#include <utility>

namespace {

EventDialogs& Events() {
    static EventDialogs dialogs;
    return dialogs;
}

}  // namespace

void SetEventDialogs(EventDialogs dialogs) { Events() = std::move(dialogs); }
const EventDialogs& GetEventDialogs() { return Events(); }
