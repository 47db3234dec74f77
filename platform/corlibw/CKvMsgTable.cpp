#include "corlibw/CKvMsgTable.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringUtils.h"


namespace {

bool ParseId(std::wstring_view text, uint32_t& id) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value > 0xFFFFFFFFull) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

std::wstring Fill(const std::wstring& raw, const std::vector<std::wstring>& parameters) {
    std::wstring out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const wchar_t c = raw[i];
        if (c == L'%' && i + 1 < raw.size()) {
            const wchar_t next = raw[i + 1];
            if (next == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if (next >= L'1' && next <= L'5') {
                const size_t index = static_cast<size_t>(next - L'1');
                if (index < parameters.size()) out += parameters[index];
                ++i;
                continue;
            }
        }
        if (c == L'\\' && i + 1 < raw.size() && raw[i + 1] == L'n') {
            out += L'\n';
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

CKvMsgTable::CKvMsgTable() = default;
CKvMsgTable::~CKvMsgTable() = default;

void CKvMsgTable::Load(const std::wstring& path) {
    const std::wstring failure = L"Failed to load " + path;
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const Exception& e) {
        throw Exception(failure, e.code());
    }
    if (!IsValidUtf8(bytes.substr(bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0)))
        throw Exception(failure, INVALID_FILE_CODE);
    const std::wstring text = DecodeText(bytes);

    std::map<uint32_t, std::wstring> messages;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const std::wstring trimmed = get_trim(line);
        if (trimmed.empty() || trimmed[0] == L'#' || trimmed[0] == L';') continue;
        const size_t eq = line.find(L'=');
        uint32_t id = 0;
        if (eq == std::wstring::npos || !ParseId(get_trim(line.substr(0, eq)), id) || messages.count(id))
            throw Exception(failure, INVALID_FILE_CODE);
        messages.emplace(id, line.substr(eq + 1));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages = std::move(messages);
    m_loaded = true;
}

bool CKvMsgTable::IsLoaded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded;
}

bool CKvMsgTable::Find(uint32_t id, std::wstring& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_messages.find(id);
    if (it == m_messages.end()) return false;
    text = it->second;
    return true;
}

bool CKvMsgTable::Format(uint32_t id, const std::vector<std::wstring>& parameters, std::wstring& text) const {
    std::wstring raw;
    if (!Find(id, raw)) return false;
    text = Fill(raw, parameters);
    return true;
}

std::vector<uint32_t> CKvMsgTable::GetIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint32_t> ids;
    for (const auto& [id, text] : m_messages) ids.push_back(id);
    return ids;
}

std::wstring CKvMsgTable::Text(uint32_t id, const std::vector<std::wstring>& parameters) const {
    std::wstring text;
    if (Format(id, parameters, text)) return text;
    text = L"Message " + std::to_wstring(id);
    for (size_t i = 0; i < parameters.size(); ++i) text += (i == 0 ? L": " : L", ") + parameters[i];
    return text;
}

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                             const std::wstring& p3, const std::wstring& p4, const std::wstring& p5) const {
    Format(id, {p1, p2, p3, p4, p5}, text);
}

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                             const std::wstring& p3, const std::wstring& p4) const {
    Format(id, {p1, p2, p3, p4}, text);
}

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2,
                             const std::wstring& p3) const {
    Format(id, {p1, p2, p3}, text);
}

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1, const std::wstring& p2) const {
    Format(id, {p1, p2}, text);
}

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id, const std::wstring& p1) const { Format(id, {p1}, text); }

void CKvMsgTable::GetMessage(std::wstring& text, uint32_t id) const { Format(id, {}, text); }

std::wstring LoadMessage(const CKvMsgTable& table, uint32_t id) {
    std::wstring text;
    table.GetMessage(text, id);
    return text;
}
