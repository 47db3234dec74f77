#pragma once
// The registry of the console's nodes by server node id: one primary node
// per id and any number of further nodes (the same entity shown in several
// places), in registration order. Used on the user-interface thread only.

#include "CIDNode.h"

#include <cstdint>
#include <map>
#include <vector>

class CClientManager {
public:
    void AddPrimary(uint32_t id, CIDNode* node);
    void Add(uint32_t id, CIDNode* node, bool virtualGroupMember);
    // Takes the node out under every id.
    void Remove(CIDNode* node);

    CIDNode* Find(uint32_t id) const;
    // The first further node of the id that is no virtual-group member.
    CIDNode* FindReal(uint32_t id) const;
    std::vector<CIDNode*> FindAll(uint32_t id) const;

private:
    struct Entry {
        CIDNode* node;
        bool member;
    };
    std::map<uint32_t, CIDNode*> m_primary;
    std::map<uint32_t, std::vector<Entry>> m_further;
};
