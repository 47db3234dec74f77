#pragma once
// Message ids of the console catalogue used by the GUI plug-in host and the
// console's self-update.

#include <cstdint>
#include <vector>

enum PluginHostMessageId : uint32_t {
    MSG_PLUGIN_PAIRING = 7465,         // %1 path, %2 and %3 the two entry points
    MSG_PLUGIN_MISSING_EXPORT = 7466,  // %1 path, %2 the entry point
    MSG_PLUGIN_NOT_LOADED = 7467,      // %1 path, %2 the reason
    MSG_PLUGIN_NO_WINDOW = 7470,
    MSG_PLUGIN_WINDOW_VISIBLE = 7471,
    MSG_PLUGIN_WINDOW_NOT_CHILD = 7472,
    MSG_PLUGIN_UNEXPECTED = 7473,
    MSG_SHEET_SAVE_ONLY = 7031,        // the configuration sheets' button 341
    MSG_SHEET_SEND = 7032,             // their OK in the configuration modes
    MSG_SHEET_DEFAULTS = 7033,         // their button 213
    MSG_PLUGIN_DEFAULTS_CHECK = 7698,  // the plug-in sheet's check box 1005
    MSG_UPDATE_LANGUAGE_FOLDER = 7628,
    MSG_UPDATE_COMMAND = 8160,
    MSG_UPDATE_STATUS = 8161,
    MSG_UPDATE_NOT_STARTED = 8162,  // %1 the updater's error
    MSG_COMMAND_SCHEDULE = 8163,    // the command dialogs' scheduling button
    MSG_COMMAND_DIALOG_NOT_AVAILABLE = 8165,
};

// The ids above, for the check that the catalogue has a text for each.
inline const std::vector<uint32_t>& PluginHostMessageIds() {
    static const std::vector<uint32_t> ids = {MSG_PLUGIN_PAIRING,
                                              MSG_PLUGIN_MISSING_EXPORT,
                                              MSG_PLUGIN_NOT_LOADED,
                                              MSG_PLUGIN_NO_WINDOW,
                                              MSG_PLUGIN_WINDOW_VISIBLE,
                                              MSG_PLUGIN_WINDOW_NOT_CHILD,
                                              MSG_PLUGIN_UNEXPECTED,
                                              MSG_SHEET_SAVE_ONLY,
                                              MSG_SHEET_SEND,
                                              MSG_SHEET_DEFAULTS,
                                              MSG_PLUGIN_DEFAULTS_CHECK,
                                              MSG_UPDATE_LANGUAGE_FOLDER,
                                              MSG_UPDATE_COMMAND,
                                              MSG_UPDATE_STATUS,
                                              MSG_UPDATE_NOT_STARTED,
                                              MSG_COMMAND_SCHEDULE,
                                              MSG_COMMAND_DIALOG_NOT_AVAILABLE};
    return ids;
}
