#pragma once
// The plug-in's own texts (German), by the ids of its string table.

#include <string>

enum AgentSetupStringId : int {
    IDS_COMM_SSL_AUTH = 1016,     // explanation of check box 1016
    IDS_COMM_SSL_WARNING = 1020,  // an invalid certificate breaks the connection
    IDS_COMM_EVHOST_URI = 1021,
    IDS_COMM_SERVER_URI = 1022,
    IDS_COMM_UPDATE_URI = 1023,
    IDS_COMM_CN_CHECK = 1024,
    IDS_GEN_DROP_EVENTS = 1060,
    IDS_GEN_ERROR_ON_CRITICAL = 1061,
    IDS_GEN_PACKAGES_FROM_POV = 1062,
    IDS_GEN_REGISTRATION_DELAY = 1063,
    IDS_GEN_COMMIT_INTERVAL = 1064,
    IDS_GEN_PULL_INTERVAL = 1065,
    IDS_GEN_DROP_INFO = 1074,
    IDS_GEN_DROP_WARNING = 1075,
    IDS_GEN_PUSH = 1076,
    IDS_GEN_PULL = 1077,
    IDS_CMD_UPDATE_TEXT = 1085,
    IDS_COMM_PULL_HINT = 1203,  // full security needs pull mode
    IDS_PAGE_GENERAL = 1325,
    IDS_PAGE_COMMUNICATION = 1326,
    IDS_CMD_EXECUTE = 1327,
    IDS_CMD_UPDATE = 1328,
    IDS_INVALID_ADDRESS = 1329,       // a URL edit holds no valid address
    IDS_APP_PATH_MISSING = 1330,      // the application path is empty
    IDS_CAPTION = 1331,               // caption of the plug-in's message boxes
    IDS_PAGES_NOT_LOADED = 1332,      // the dialog library could not be loaded
    IDS_NO_DIALOGS_IN_SERVER = 1333,  // the server shows no dialogs
};

// The text of an id; empty for an unknown one.
std::wstring AgentSetupString(int id);
