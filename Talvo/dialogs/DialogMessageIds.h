#pragma once
// Message ids of the console catalogue used by the dialogs.

#include <cstdint>
#include <vector>

enum DialogMessageId : uint32_t {
    MSG_CLIENT_ACCOUNT_MISSING = 7022,
    MSG_PASSWORDS_DIFFER = 7100,
    MSG_CHANGE_PASSWORD_QUESTION = 7101,
    MSG_CONSOLE_SETTINGS_TITLE = 7124,
    MSG_PASSWORD_NO_CONNECTION = 7125,
    MSG_LOGIN_SETTINGS_TITLE = 7330,
    MSG_KEY_FILE_REFUSED = 7507,
    MSG_KEY_FILE_FILTER = 7508,
    MSG_PASS_PHRASE_MISSING = 7578,
    MSG_COMMON_NAME_NOTE = 7753,
};

// The ids above, for the check that the catalogue has a text for each.
inline const std::vector<uint32_t>& DialogMessageIds() {
    static const std::vector<uint32_t> ids = {MSG_CLIENT_ACCOUNT_MISSING,   MSG_PASSWORDS_DIFFER,
                                              MSG_CHANGE_PASSWORD_QUESTION, MSG_CONSOLE_SETTINGS_TITLE,
                                              MSG_PASSWORD_NO_CONNECTION,   MSG_LOGIN_SETTINGS_TITLE,
                                              MSG_KEY_FILE_REFUSED,         MSG_KEY_FILE_FILTER,
                                              MSG_PASS_PHRASE_MISSING,      MSG_COMMON_NAME_NOTE};
    return ids;
}
