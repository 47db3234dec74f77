#pragma once
// The event manager's message table: one process-wide CKvMsgTable, loaded at
// start from evhost_msg.kvr in the install directory, and the helper through
// which the event manager takes its texts from it.

#include "corlibw/CKvMsgTable.h"

#include <cstdint>
#include <initializer_list>
#include <string>

CKvMsgTable& GetEvhostMessageTable();

// The text of a message with its parameters. A message that the table lacks
// gives "Message <id>" followed by its parameters, so that a log line or an
// alert never loses what it reports.
std::wstring EvhostMessage(uint32_t id, std::initializer_list<std::wstring> parameters = {});

// Ids of the event manager's messages.
enum EvhostMessageId : uint32_t {
    MSG_EVHOST_DISPLAY_NAME = 2000,
    MSG_EVHOST_DESCRIPTION = 2001,
    MSG_EVHOST_MODULE_VERSION = 2002,
    MSG_EVHOST_SERVING = 2003,
    MSG_EVHOST_START_FAILED = 2004,
    MSG_EVHOST_STOPPING = 2005,
    MSG_EVHOST_RESTARTING = 2006,
    MSG_EVHOST_RESTART_FAILED = 2007,

    MSG_EVHOST_REFUSED = 2010,
    MSG_EVHOST_ACCESS_DENIED = 2011,
    MSG_EVHOST_OPERATION_FAILED = 2012,
    MSG_EVHOST_SOURCE_REGISTERED = 2013,
    MSG_EVHOST_EVENTS_STORED = 2014,
    MSG_EVHOST_CONFIG_SAVED = 2015,
    MSG_EVHOST_CONFIG_EMPTY = 2016,
    MSG_EVHOST_EVENTS_DELETED = 2017,
    MSG_EVHOST_SOURCES_REMOVED = 2018,
    MSG_EVHOST_FOREIGN_SOURCE = 2019,
    MSG_EVHOST_FOREIGN_SOURCE_DENIED = 2020,

    MSG_EVHOST_ALERT_SUBJECT = 2030,
    MSG_EVHOST_ALERT_INTRO = 2031,
    MSG_EVHOST_ALERT_EVENT = 2032,
    MSG_EVHOST_ALERT_MAILED = 2033,
    MSG_EVHOST_ALERT_MAIL_FAILED = 2034,
    MSG_EVHOST_ALERT_NETWORK_MESSAGE = 2035,
    MSG_EVHOST_ALERT_CANNOT_MAIL = 2036,
    MSG_EVHOST_RULE_IGNORED = 2037,
    MSG_EVHOST_RULES_IN_FORCE = 2038,

    MSG_EVHOST_CLEANUP_DONE = 2040,
    MSG_EVHOST_CLEANUP_FAILED = 2041,
};
