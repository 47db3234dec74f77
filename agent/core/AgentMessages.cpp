#include "core/AgentMessages.h"

CKvMsgTable& GetAgentMessageTable() {
    static CKvMsgTable table;
    return table;
}

std::wstring AgentMessage(uint32_t id, std::initializer_list<std::wstring> parameters) {
    return GetAgentMessageTable().Text(id, parameters);
}
