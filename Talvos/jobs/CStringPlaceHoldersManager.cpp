#include "jobs/CStringPlaceHoldersManager.h"

void CStringPlaceHoldersManager::SetPlaceHolder(const std::wstring& placeholder, const std::wstring& value) {
    m_values.emplace(placeholder, value);
}

std::wstring CStringPlaceHoldersManager::Apply(const std::wstring& input) const {
    std::wstring text = input;
    for (const auto& [placeholder, value] : m_values) {
        if (placeholder.empty()) continue;
        std::wstring out;
        size_t from = 0;
        for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, from)) {
            out.append(text, from, at - from);
            out += value;
            from = at + placeholder.size();
        }
        out.append(text, from, std::wstring::npos);
        text = std::move(out);
    }
    return text;
}
