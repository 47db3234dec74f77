#pragma once
// The agent's message table: one process-wide CKvMsgTable, loaded at start
// from agent_msg.kvr in the install directory, and the helpers through which
// the agent takes its texts from it.

#include "corlibw/CKvMsgTable.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// The message file's name in the install directory.
constexpr const wchar_t AGENT_MESSAGE_FILE[] = L"agent_msg.kvr";

// The agent's message table.
CKvMsgTable& GetAgentMessageTable();

// The text of an agent message with its parameters. A message that the table
// lacks gives "Message <id>" followed by its parameters, so that a log line
// or a failure never loses what it reports.
std::wstring AgentMessage(uint32_t id, std::initializer_list<std::wstring> parameters = {});

// Ids of the agent's messages.
enum AgentMessageId : uint32_t {
    MSG_FIREWALL_ENTRY_NAME = 1000,
    MSG_SERVICE_DESCRIPTION = 1001,
    MSG_DONE = 1002,
    MSG_MODULE_VERSION = 1003,
    // Entry messages of the product operations, whether the server asks for
    // them directly or as pending operations.
    MSG_COMMAND_PRODUCT = 1020,
    MSG_SET_PRODUCT_CONFIG = 1022,
    MSG_INSTALL_PRODUCT = 1023,
    MSG_UNINSTALL_PRODUCT = 1024,
    MSG_INSTALL_FILE = 1026,
    MSG_UPDATE_PRODUCT = 1034,
    MSG_UNKNOWN_PRODUCT = 1062,
    MSG_PLUGIN_NO_FACTORY = 1064,
    MSG_PLUGIN_FACTORY_NULL = 1065,
    MSG_PLUGIN_START_FAILED = 1066,
    MSG_PLUGIN_STOP_FAILED = 1067,
    MSG_PLUGIN_TOO_OLD = 1069,
    MSG_PLUGIN_UNLOADING = 1070,
    MSG_PLUGIN_LOADING = 1060,
    MSG_PROGRAM_NOT_FOUND = 1082,
    MSG_SIGNATURE_CHECK_FAILED = 1083,
    MSG_SAVING_CONFIGURATION = 1102,
    MSG_UPDATE_SOURCE_SUFFIX = 1106,
    MSG_NO_KEY_PASSWORD = 1113,
    MSG_PLUGIN_LOAD_FAILED = 1119,
    MSG_PLUGIN_STARTING = 1127,
    MSG_PLUGIN_STOPPING = 1128,
};
