#include "DataTypes/CNodeInfoTreeList.h"

#include "DataTypes/CNodeInfoTree.h"

#include <string>

CNodeInfoTreeList::CNodeInfoTreeList() : m_tree(&m_ownTree) {}

CNodeInfoTreeList::CNodeInfoTreeList(CConfigTree* tree) : m_tree(tree ? tree : &m_ownTree) {}

std::wstring CNodeInfoTreeList::ChildName(uint32_t counter) { return L"Tree" + std::to_wstring(counter); }

uint32_t CNodeInfoTreeList::GetCount() const { return static_cast<uint32_t>(m_tree->GetChildren().size()); }

bool CNodeInfoTreeList::First() {
    m_counter = 0;
    return m_tree->HasKey(ChildName(m_counter));
}

bool CNodeInfoTreeList::Next() {
    ++m_counter;
    return m_tree->HasKey(ChildName(m_counter));
}

bool CNodeInfoTreeList::GetTree(CNodeInfoTree& description) const {
    CConfigTree* child = m_tree->GetChild(ChildName(m_counter));
    if (!child) return false;
    description.Reset(child);
    return true;
}

bool CNodeInfoTreeList::AddTree(const CNodeInfoTree& description) {
    const std::wstring name = ChildName(m_counter);
    if (m_tree->HasKey(name)) return false;
    CConfigTree* child = m_tree->AddChild(name);
    child->CopyFrom(*description.GetTree());
    ++m_counter;
    return true;
}
