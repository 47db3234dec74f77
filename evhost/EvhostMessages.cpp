#include "evhost/EvhostMessages.h"

#include <vector>

CKvMsgTable& GetEvhostMessageTable() {
    static CKvMsgTable table;
    return table;
}

std::wstring EvhostMessage(uint32_t id, std::initializer_list<std::wstring> parameters) {
    const std::vector<std::wstring> values(parameters);
    std::wstring text;
    if (GetEvhostMessageTable().Format(id, values, text)) return text;
    text = L"Message " + std::to_wstring(id);
    for (size_t i = 0; i < values.size(); ++i) text += (i == 0 ? L": " : L", ") + values[i];
    return text;
}
