/*
 * Both constructors run the root step after the base class has settled the id; for any id but 0 it
 * does nothing. Loading node data later can replace the server set here.
 */
#include "nodes/CGroupNode.h"

#include "corlibw/CKvLogger.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

CGroupNode::CGroupNode(uint32_t ownerContext, CNodeBase* parent, uint32_t id) : CNodeBase(ownerContext, parent, id) {
    ApplyRootDefaults();
}

CGroupNode::CGroupNode(uint32_t ownerContext, uint32_t id) : CNodeBase(ownerContext, id) { ApplyRootDefaults(); }

CGroupNode::~CGroupNode() = default;

void CGroupNode::ApplyRootDefaults() {
    if (m_id != ROOT_NODE_ID) return;
    m_autoUpdate.inherit = false;
    const CServerServiceConfig* config = GetServerConfig();
    // Without a configuration the server stays empty, but the root still does not inherit.
    m_autoUpdate.server = config ? config->GetVekDefaultGux() : std::wstring();
    KVLOG(KvLogTrace, L"Defaulting server " << m_autoUpdate.server << L" for root node / automatic update mode");
}

bool CGroupNode::ResetErrorStates(uint32_t, uint32_t, std::vector<uint32_t>& changedIds) {
    bool changed = false;
    for (auto& child : m_children) {
        // Every child is visited even after a change, so their ids precede this group's.
        if (child->ResetErrorStates(0xFFFFFFFF, 0xFFFFFFFF, changedIds)) changed = true;
    }
    if (changed) changedIds.push_back(m_id);
    return changed;
}
