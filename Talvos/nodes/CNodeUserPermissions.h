#pragma once
// The rights table of one node: per user id the set of rights that user has
// on the node (and, unless a node below has a table of its own, on the nodes
// below). The entry of ALL_USERS applies to every user without an entry of
// their own. Every operation takes the table's own lock.
//
// Stored in the node's specific data as the child "Users": one child per
// entry, named by the user id as a signed decimal (ALL_USERS is "-1"),
// valued with the text form of the set.

#include "nodes/CUserPermissions.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <map>

class CConfigTree;

class CNodeUserPermissions {
public:
    static constexpr uint32_t ALL_USERS = 0xFFFFFFFF;
    static constexpr uint32_t ADMINISTRATOR = 0;

    using Entries = std::map<uint32_t, CUserPermissions>;

    CNodeUserPermissions() = default;
    CNodeUserPermissions(const CNodeUserPermissions& other);
    CNodeUserPermissions& operator=(const CNodeUserPermissions& other);
    virtual ~CNodeUserPermissions();

    bool Contains(uint32_t userId) const;
    // Copies the entry; without one, clears set and answers false.
    bool Get(uint32_t userId, CUserPermissions& set) const;
    // Replaces an existing entry; false when there is none.
    bool Set(uint32_t userId, const CUserPermissions& set);
    // Adds an entry; an existing one stays unchanged (false then).
    bool Insert(uint32_t userId, const CUserPermissions& set);
    // True when there was an entry.
    bool Remove(uint32_t userId);
    bool IsEmpty() const;
    void Clear();
    Entries GetEntries() const;

    // The rights of a user in this table: the own entry, else the all-users
    // entry, else the empty set.
    CUserPermissions GetUserRights(uint32_t userId) const;

    // Inserts one entry per child whose name reads as a 32-bit decimal (a
    // leading minus allowed: "-1" is the all-users entry); other children
    // are skipped.
    void LoadFromNodeData(const CConfigTree& users);
    // Replaces the children of users by one child per entry, in ascending
    // user id order.
    void SaveToNodeData(CConfigTree& users) const;

    // For the root (id 0): inserts the all-users entry {"All"}; changed tells
    // whether it was inserted. Other nodes: nothing, unchanged.
    void SetRootDefaults(uint32_t nodeId, bool& changed);
    // User 0 gets {"All"}, replacing an existing entry.
    void GrantAdministrator();

private:
    mutable CriticalSection m_lock;
    Entries m_entries;
};
