#pragma once
// Message ids of the console catalogue used by the computer and group nodes.

#include <cstdint>

enum NodeMessageId : uint32_t {
    MSG_REPORT_FOR_NODE_TITLE = 7215,
    MSG_TRIGGER_PULL_QUESTION = 7681,
    MSG_AUTO_INSTALL_QUESTION = 7741,
    MSG_PERMISSIONS_DIALOG_MISSING = 7960,
    MSG_AUTO_INSTALL_DIALOG_MISSING = 7961,
    MSG_REPORT_WIZARD_MISSING = 7962,
};
