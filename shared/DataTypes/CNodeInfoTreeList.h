#pragma once
// Several node descriptions (CNodeInfoTree) in one tree: the root holds one
// child per description, named Tree0, Tree1 and so on.

#include "DataTypes/CConfigTree.h"

#include <cstdint>

class CNodeInfoTree;

class CNodeInfoTreeList {
public:
    CNodeInfoTreeList();
    explicit CNodeInfoTreeList(CConfigTree* tree);
    CNodeInfoTreeList(const CNodeInfoTreeList&) = delete;
    CNodeInfoTreeList& operator=(const CNodeInfoTreeList&) = delete;

    CConfigTree* GetTree() const { return m_tree; }
    // The number of children of the root.
    uint32_t GetCount() const;
    // Counter to 0; whether Tree0 exists.
    bool First();
    // Counter + 1; whether the child for the new counter exists.
    bool Next();
    // Points the description at the child for the counter; false when there is none.
    bool GetTree(CNodeInfoTree& description) const;
    // Adds a deep copy of the description as the child for the counter and
    // advances the counter; false (nothing added) when that child exists.
    bool AddTree(const CNodeInfoTree& description);

private:
    static std::wstring ChildName(uint32_t counter);

    uint32_t m_counter = 0;
    CConfigTree* m_tree;
    CConfigTree m_ownTree;
};
