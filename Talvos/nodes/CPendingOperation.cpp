#include "nodes/CPendingOperation.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

#include <cwctype>

namespace {

// A whole decimal number, optionally signed, with nothing else but blanks
// around it; false for any other text and beyond the 32-bit range.
bool ParseStoredDecimal(const std::wstring& text, int64_t& value) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == L'-' || text[begin] == L'+')) negative = text[begin++] == L'-';
    if (begin == end) return false;
    int64_t magnitude = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        magnitude = magnitude * 10 + (text[i] - L'0');
        if (magnitude > 0xFFFFFFFFll) return false;
    }
    value = negative ? -magnitude : magnitude;
    return value >= INT32_MIN;
}

}  // namespace

CPendingOperation::CPendingOperation(uint32_t productId) : m_productId(productId) {}

CPendingOperation::~CPendingOperation() = default;

bool CPendingOperation::ReadStoredNumber(const CConfigTree& item, const wchar_t* key, uint32_t& value) {
    const CConfigTree* child = item.GetChild(key);
    int64_t number = 0;
    if (!child || !ParseStoredDecimal(child->GetString(), number)) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

void CPendingOperation::Load(const CConfigTree& item) {
    // A key that is missing or holds no number keeps its default: no id
    // (0xFFFFFFFF), the product the kind was made with, no creation time.
    if (!ReadStoredNumber(item, L"ID", m_id)) m_id = 0xFFFFFFFF;
    if (!ReadStoredNumber(item, L"ProductID", m_productId)) ReadStoredNumber(item, L"SoftwareID", m_productId);
    uint32_t created = 0;
    // Stored as the low 32 bits; read back sign-extended.
    m_created = ReadStoredNumber(item, L"Created", created) ? static_cast<int64_t>(static_cast<int32_t>(created)) : 0;
}

void CPendingOperation::Save(CConfigTree& item) const {
    item.SetChild(L"ID", Num2Str(m_id));
    item.SetChild(L"ProductID", Num2Str(m_productId));
    item.SetChild(L"Created", Num2Str(static_cast<int32_t>(static_cast<uint32_t>(m_created))));
}

void CPendingOperation::AdjustSoftwareIDs(std::vector<uint32_t>&) const {}

std::wstring CPendingOperation::GetDetailsText() const { return std::wstring(); }

bool CPendingOperation::IsSameAs(const CPendingOperation& other) const {
    return m_productId == other.m_productId && m_nodeId == other.m_nodeId && m_netName == other.m_netName;
}

void CPendingOperation::ToWire(PendingOpRecord& out) const {
    out.pendingOpID = m_id;
    out.productid = m_productId;
    out.type = 0;
}

void CPendingOperation::Stamp(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName) {
    m_requesterId = requesterId;
    m_nodeId = nodeId;
    m_netName = netName;
}
