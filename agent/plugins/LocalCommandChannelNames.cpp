#include "plugins/LocalCommandChannelNames.h"

#include "corlibw/StringConv.h"

#include <cstdlib>

LocalCommandChannelNames GetAgentChannelNames() {
    LocalCommandChannelNames names;
    const char* channel = std::getenv(LOCAL_COMMAND_CHANNEL_VARIABLE);
    if (channel && *channel) {
        const std::wstring suffix = L"." + Utf8ToWide(channel);
        names.commandEvent += suffix;
        names.doneEvent += suffix;
    }
    return names;
}
