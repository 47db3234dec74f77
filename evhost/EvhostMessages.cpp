/*
 * One table, built on first use, serves each message lookup made here.
 */
#include "evhost/EvhostMessages.h"

CKvMsgTable& GetEvhostMessageTable() {
    static CKvMsgTable table;
    return table;
}

std::wstring EvhostMessage(uint32_t id, std::initializer_list<std::wstring> parameters) {
    return GetEvhostMessageTable().Text(id, parameters);
}
