/*
 * Keeps the error fields of one item as child nodes holding text. The numeric getters share one
 * reader with a fallback per field; the writer sets the first child of each name, so writing again
 * replaces values instead of adding duplicates. A null item is accepted: reading then gives the
 * fallbacks and writing does nothing.
 */
#include "DataTypes/CConfigTreeItemErrorHelper.h"

#include "corlibw/StringUtils.h"

namespace {

const wchar_t* const kLevel = L"ErrorLeveL";
const wchar_t* const kProduct = L"ProductID";
const wchar_t* const kErrorId = L"ErrorID";
const wchar_t* const kText = L"ErrorString";

// An unsigned field; a missing or empty value reads as fallback.
uint32_t ReadField(const CConfigTree* item, const wchar_t* name, uint32_t fallback) {
    const CConfigTree* key = item ? item->GetChild(name) : nullptr;
    if (!key || key->GetString().empty()) return fallback;
    // The cast undoes the signed form in which numbers are written: "-1" reads as 0xFFFFFFFF, the
    // same as the fallback of both ids.
    return static_cast<uint32_t>(Str2Num(key->GetString()));
}

}  // namespace

CConfigTreeItemErrorHelper::CConfigTreeItemErrorHelper(CConfigTree* item) : m_item(item) {}

CConfigTreeItemErrorHelper::~CConfigTreeItemErrorHelper() = default;

// Tells a missing level from a stored 0, which GetErrorLevel cannot. A level key with an empty
// value counts as present.
bool CConfigTreeItemErrorHelper::HasErrorLevel() const { return m_item && m_item->HasKey(kLevel); }

uint32_t CConfigTreeItemErrorHelper::GetErrorLevel() const { return ReadField(m_item, kLevel, 0); }

uint32_t CConfigTreeItemErrorHelper::GetProductID() const { return ReadField(m_item, kProduct, 0xFFFFFFFF); }

uint32_t CConfigTreeItemErrorHelper::GetErrorID() const { return ReadField(m_item, kErrorId, 0xFFFFFFFF); }

std::wstring CConfigTreeItemErrorHelper::GetErrorString() const {
    const CConfigTree* key = m_item ? m_item->GetChild(kText) : nullptr;
    return key ? key->GetString() : std::wstring();
}

void CConfigTreeItemErrorHelper::GetError(uint32_t& level, uint32_t& productId, uint32_t& errorId,
                                          std::wstring& text) const {
    level = GetErrorLevel();
    productId = GetProductID();
    errorId = GetErrorID();
    text = GetErrorString();
}

void CConfigTreeItemErrorHelper::SetError(uint32_t level, uint32_t productId, uint32_t errorId,
                                          const std::wstring& text) {
    if (!m_item) return;
    m_item->SetChild(kLevel, Num2Str(level));
    m_item->SetChild(kProduct, Num2Str(productId));
    m_item->SetChild(kErrorId, Num2Str(errorId));
    m_item->SetChild(kText, text);
}
