#pragma once
// Message ids of the console catalogue used by the product verbs of the
// node menus (configuration, set-up and modify).

#include <cstdint>
#include <vector>

enum NodeVerbMessageId : uint32_t {
    MSG_VERB_CAPTION_QUESTION = 7018,
    MSG_VERB_CAPTION_SERVER = 7019,
    MSG_VERB_SETUP_CAPTION = 7161,     // the set-up and modify sheets' title
    MSG_VERB_CONFIG_CAPTION = 7162,    // the configuration sheets' title
    MSG_VERB_SETUP_SEVERAL = 7304,     // set-up or modify of several nodes?
    MSG_VERB_CONFIG_SEVERAL = 7305,    // configuration of several nodes?
    MSG_VERB_NO_CONFIG_DIALOG = 7468,  // %1 the product's name
    MSG_VERB_CONFIGURE = 8240,         // %1 the product's name
    MSG_VERB_CONFIGURE_HELP = 8241,
    MSG_VERB_SETUP = 8242,  // %1 the product's name
    MSG_VERB_SETUP_HELP = 8243,
    MSG_VERB_MODIFY = 8244,  // %1 the product's name
    MSG_VERB_MODIFY_HELP = 8245,
    MSG_VERB_PRODUCT = 8246,  // %1 a product id without a known name
};

// The ids above, for the check that the catalogue has a text for each.
inline const std::vector<uint32_t>& NodeVerbMessageIds() {
    static const std::vector<uint32_t> ids = {
        MSG_VERB_CAPTION_QUESTION, MSG_VERB_CAPTION_SERVER, MSG_VERB_SETUP_CAPTION,    MSG_VERB_CONFIG_CAPTION,
        MSG_VERB_SETUP_SEVERAL,    MSG_VERB_CONFIG_SEVERAL, MSG_VERB_NO_CONFIG_DIALOG, MSG_VERB_CONFIGURE,
        MSG_VERB_CONFIGURE_HELP,   MSG_VERB_SETUP,          MSG_VERB_SETUP_HELP,       MSG_VERB_MODIFY,
        MSG_VERB_MODIFY_HELP,      MSG_VERB_PRODUCT};
    return ids;
}
