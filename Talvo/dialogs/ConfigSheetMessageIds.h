#pragma once
// Message ids of the console catalogue used by the configuration pages,
// their input checks and the configuration sheets.

#include <cstdint>
#include <vector>

enum ConfigSheetMessageId : uint32_t {
    MSG_SHEET_SAVE_ONLY = 7031,
    MSG_SHEET_OK_CONFIGURATION = 7032,
    MSG_SHEET_DEFAULTS = 7033,
    MSG_SHEET_SETUP_CAPTION = 7161,
    MSG_SHEET_CONFIGURATION_CAPTION = 7162,
    MSG_NUMBER_OUT_OF_RANGE = 7168,
    MSG_NUMBER_EXPECTED = 7169,
    MSG_VALUE_REFUSED = 7170,
    MSG_PATTERN_NOT_COMPILED = 7171,
    MSG_LIST_WITHOUT_SELECTION = 7334,
    MSG_PASSWORD_TOO_LONG = 8141,
};

// The ids above, for the check that the catalogue has a text for each.
inline const std::vector<uint32_t>& ConfigSheetMessageIds() {
    static const std::vector<uint32_t> ids = {MSG_SHEET_SAVE_ONLY,
                                              MSG_SHEET_OK_CONFIGURATION,
                                              MSG_SHEET_DEFAULTS,
                                              MSG_SHEET_SETUP_CAPTION,
                                              MSG_SHEET_CONFIGURATION_CAPTION,
                                              MSG_NUMBER_OUT_OF_RANGE,
                                              MSG_NUMBER_EXPECTED,
                                              MSG_VALUE_REFUSED,
                                              MSG_PATTERN_NOT_COMPILED,
                                              MSG_LIST_WITHOUT_SELECTION,
                                              MSG_PASSWORD_TOO_LONG};
    return ids;
}
