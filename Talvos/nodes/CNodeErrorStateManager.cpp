#include "nodes/CNodeErrorStateManager.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr const wchar_t* kError = L"Error";
constexpr const wchar_t* kProductError = L"ProductError";
constexpr const wchar_t* kErrorString = L"ErrorString";
constexpr const wchar_t* kErrorLevel = L"ErrorLevel";
constexpr const wchar_t* kErrorCreation = L"ErrorCreation";
constexpr const wchar_t* kTrue = L"True";

uint32_t ReadNumber(const CConfigTree& item, const wchar_t* key) {
    const CConfigTree* child = item.GetChild(key);
    return child ? static_cast<uint32_t>(Str2Num(child->GetString())) : 0;
}

}  // namespace

uint32_t CNodeErrorStateManager::AddError(uint32_t productId, const std::wstring& text, uint32_t level,
                                          uint32_t creationTime) {
    NodeErrorEntry entry;
    entry.errorId = m_nextErrorId++;
    entry.productId = productId;
    entry.text = text;
    entry.level = level;
    entry.creationTime = creationTime == ERROR_ANY ? static_cast<uint32_t>(std::time(nullptr)) : creationTime;
    m_entries.push_back(entry);
    return entry.errorId;
}

bool CNodeErrorStateManager::RemoveErrors(uint32_t productId, uint32_t errorId) {
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const NodeErrorEntry& e) {
        return (productId == ERROR_ANY || e.productId == productId) && (errorId == ERROR_ANY || e.errorId == errorId);
    });
    return m_entries.size() != before;
}

void CNodeErrorStateManager::CollectErrors(std::vector<NodeErrorEntry>& out, uint32_t productId) const {
    for (const auto& e : m_entries) {
        if (productId == ERROR_ANY || e.productId == productId) out.push_back(e);
    }
}

void CNodeErrorStateManager::AddProductError(uint32_t productId) {
    if (!HasProductError(productId)) m_productErrors.push_back(productId);
}

void CNodeErrorStateManager::RemoveProductError(uint32_t productId) { std::erase(m_productErrors, productId); }

void CNodeErrorStateManager::GetProductErrors(std::vector<uint32_t>& out) const {
    out.insert(out.end(), m_productErrors.begin(), m_productErrors.end());
}

bool CNodeErrorStateManager::HasProductError(uint32_t productId) const {
    return std::find(m_productErrors.begin(), m_productErrors.end(), productId) != m_productErrors.end();
}

uint32_t CNodeErrorStateManager::GetErrorLevel(uint32_t productId) const {
    uint32_t level = ERROR_LEVEL_NONE;
    for (const auto& e : m_entries) {
        if (productId != ERROR_ANY && e.productId != productId) continue;
        if (e.level == ERROR_LEVEL_ERROR) return ERROR_LEVEL_ERROR;
        if (level == ERROR_LEVEL_NONE) level = e.level;
    }
    if (level != ERROR_LEVEL_NONE) return level;
    if (m_productErrors.empty()) return ERROR_LEVEL_NONE;
    if (productId == ERROR_ANY || HasProductError(productId)) return ERROR_LEVEL_PRODUCT_ERROR;
    return ERROR_LEVEL_NONE;
}

void CNodeErrorStateManager::Save(CConfigTree& specific) const {
    if (!HasAny()) {
        specific.RemoveChild(kError);
        return;
    }
    CConfigTree* error = specific.GetChild(kError);
    if (error)
        error->DeleteChildren();
    else
        error = specific.AddChild(kError);
    error->SetString(kTrue);
    for (const auto& e : m_entries) {
        CConfigTree* item = error->AddChild(Num2Str(e.productId));
        item->AddChild(kErrorString, e.text);
        item->AddChild(kErrorLevel, Num2Str(e.level));
        item->AddChild(kErrorCreation, Num2Str(e.creationTime));
    }
    if (!m_productErrors.empty()) {
        CConfigTree* products = error->AddChild(kProductError);
        for (uint32_t id : m_productErrors) products->AddChild(Num2Str(id));
    }
}

void CNodeErrorStateManager::Load(const CConfigTree& specific) {
    m_entries.clear();
    m_productErrors.clear();
    m_nextErrorId = 0;
    const CConfigTree* error = specific.GetChild(kError);
    if (!error || error->GetString() != kTrue) return;
    if (error->HasNoChildren()) {
        // The older form: a bare mark meant an error of the agent.
        AddError(3, std::wstring(), ERROR_LEVEL_ERROR, 0);
        return;
    }
    // Children come in name order; entries of one product keep their order.
    for (const auto& [name, child] : error->GetChildren()) {
        if (name == kProductError) {
            for (const auto& [id, unused] : child->GetChildren()) AddProductError(static_cast<uint32_t>(Str2Num(id)));
            continue;
        }
        const CConfigTree* text = child->GetChild(kErrorString);
        AddError(static_cast<uint32_t>(Str2Num(name)), text ? text->GetString() : std::wstring(),
                 ReadNumber(*child, kErrorLevel), ReadNumber(*child, kErrorCreation));
    }
}
