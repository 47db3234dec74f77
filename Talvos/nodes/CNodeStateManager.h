#pragma once
// The mark that a job holds while it works on a computer: it counts the job
// on the computer (so the container refuses to delete or move it), lets the
// job see a stop request and can hold the computer's own lock. The computer
// is looked up in the process-wide node container by id on every call, so a
// deleted computer is never touched.

#include "corlibw/CriticalSection.h"

#include <cstdint>

class CComputerNode;

class CNodeStateManager {
public:
    // Counts a hold on the computer when the id names one.
    CNodeStateManager(const void* requester, uint32_t nodeId);
    // Clears the computer's stop flag and releases the hold when it still
    // exists; then releases the node lock when it was taken.
    ~CNodeStateManager();

    CNodeStateManager(const CNodeStateManager&) = delete;
    CNodeStateManager& operator=(const CNodeStateManager&) = delete;

    // True when the computer no longer exists or its stop flag is set.
    bool IsStopRequested() const;
    // Takes the computer's lock until destruction (a lock taken before is
    // released after the new one was taken); nothing when it does not exist.
    void LockNode();

    uint32_t GetNodeId() const { return m_nodeId; }
    const void* GetRequester() const { return m_requester; }

private:
    CComputerNode* FindComputer() const;

    const void* m_requester;
    uint32_t m_nodeId;
    CriticalSection* m_heldLock = nullptr;
    bool m_held = false;
};
