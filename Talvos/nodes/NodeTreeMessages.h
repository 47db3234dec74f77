#pragma once
// Messages of the server's message table as the node tree uses them: texts
// for consoles and start-up lists, and the localized exceptions it throws
// (component: the server).

#include "service/CKvLocalizedException.h"
#include "service/CKvMessageParam.h"

#include <cstdint>
#include <string>

// The localized text of a message (empty without a message table).
std::wstring NodeMessageText(uint32_t id);
// The language-independent text of a message with its parameters.
std::wstring NodeMessagePortable(uint32_t id);
std::wstring NodeMessagePortable(uint32_t id, const CKvMessageParam& p1);
std::wstring NodeMessagePortable(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);

// A CKvLocalizedException of the server carrying the message; code -1
// unless given.
CKvLocalizedException MakeNodeException(uint32_t id, int32_t code = -1);
CKvLocalizedException MakeNodeException(uint32_t id, const CKvMessageParam& p1, int32_t code = -1);
CKvLocalizedException MakeNodeException(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                        int32_t code = -1);
