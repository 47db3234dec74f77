#pragma once
// Message ids of the console catalogue used by the group and node dialogs.

#include <cstdint>

enum GroupDialogMessageId : uint32_t {
    MSG_NOT_INSTALLABLE_AUTOMATICALLY = 17,
    MSG_INVALID_INPUT_CAPTION = 7020,
    MSG_BAD_DISPLAY_NAME = 7043,
    MSG_BAD_HOST_NAME = 7044,
    MSG_EDIT_HOST_NAME_TITLE = 7335,
    MSG_SEARCH_TIP = 7763,
    MSG_BAD_GROUP_NAME = 7780,
    MSG_SEVERAL_PRODUCTS_QUESTION = 7798,
};
