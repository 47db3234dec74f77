#pragma once
// Message ids of the console catalogue used by the copy-files command of the
// node menus and its server wrapper.

#include <cstdint>
#include <vector>

enum CopyFilesMessageId : uint32_t {
    MSG_COPY_FILES_NO_FILE = 7030,
    MSG_COPY_FILES_VERB = 8300,
    MSG_COPY_FILES_VERB_HELP = 8301,
    MSG_COPY_FILES_DIALOG_MISSING = 8302,
    MSG_COPY_FILES_SAME_NAME = 8303,  // %1 the file name two of the files share
};

// The ids above, for the check that the catalogue has a text for each.
inline const std::vector<uint32_t>& CopyFilesMessageIds() {
    static const std::vector<uint32_t> ids = {MSG_COPY_FILES_NO_FILE, MSG_COPY_FILES_VERB, MSG_COPY_FILES_VERB_HELP,
                                              MSG_COPY_FILES_DIALOG_MISSING, MSG_COPY_FILES_SAME_NAME};
    return ids;
}
