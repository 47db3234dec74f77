#include "nodes/CPendingOperation.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

CPendingOperation::CPendingOperation(uint32_t productId) : m_productId(productId) {}

CPendingOperation::~CPendingOperation() = default;

void CPendingOperation::Load(const CConfigTree& item) {
    const CConfigTree* id = item.GetChild(L"ID");
    m_id = id ? static_cast<uint32_t>(Str2Num(id->GetString())) : 0xFFFFFFFF;
    const CConfigTree* product = item.GetChild(L"ProductID");
    if (!product) product = item.GetChild(L"SoftwareID");
    if (product) m_productId = static_cast<uint32_t>(Str2Num(product->GetString()));
    const CConfigTree* created = item.GetChild(L"Created");
    // Stored as the low 32 bits; read back sign-extended.
    m_created = created ? static_cast<int64_t>(Str2Num(created->GetString())) : 0;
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

void CPendingOperation::Stamp(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName) {
    m_requesterId = requesterId;
    m_nodeId = nodeId;
    m_netName = netName;
}
