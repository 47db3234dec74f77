#include "nodes/CNodeStateManager.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"

#include "service/ServerGlobals.h"

CNodeStateManager::CNodeStateManager(const void* requester, uint32_t nodeId)
    : m_requester(requester), m_nodeId(nodeId) {
    // The find and the hold are one step under the tree lock: a computer that
    // is found is not deleted before the hold protects it. (A job's node
    // lock, then the tree lock, is the allowed order.)
    CNodeContainer* container = GetNodeContainer();
    if (!container) return;
    CriticalSectionLock tree(container->GetTreeLock());
    if (CComputerNode* computer = FindComputer()) {
        computer->Hold();
        m_held = true;
    }
}

CNodeStateManager::~CNodeStateManager() {
    if (m_held) {
        if (CComputerNode* computer = FindComputer()) computer->Release();
    }
    if (m_heldLock) m_heldLock->Unlock();
}

bool CNodeStateManager::IsStopRequested() const {
    CComputerNode* computer = FindComputer();
    return !computer || computer->IsStopRequested();
}

void CNodeStateManager::LockNode() {
    CComputerNode* computer = FindComputer();
    if (!computer) return;
    CriticalSection& lock = computer->GetNodeLock();
    lock.Lock();
    if (m_heldLock) m_heldLock->Unlock();
    m_heldLock = &lock;
}

CComputerNode* CNodeStateManager::FindComputer() const {
    CNodeContainer* container = GetNodeContainer();
    if (!container) return nullptr;
    CNodeBase* node = container->FindNode(m_nodeId);
    return node && node->IsComputer() ? static_cast<CComputerNode*>(node) : nullptr;
}
